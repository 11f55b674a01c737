#!/usr/bin/env node
// third-party.mjs: writes app/resources/THIRD-PARTY.md, the notices the About dialog shows,
// from the licence files of the packages the page carries (as ui/package-lock.json locks them)
// and the hand-kept parts app/resources/third-party/*.md (the native libraries, the report's
// fonts, the map's assets).
//
//   node tools/third-party.mjs            writes the file
//   node tools/third-party.mjs --check    fails when the committed file is not what it would write
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("..", import.meta.url));
const resources = join(uiRoot, "..", "app", "resources");
const output = join(resources, "THIRD-PARTY.md");
const fragments = join(resources, "third-party");

// Build tools whose own output is in the page: Tailwind writes the base rules of the style sheet.
const BUNDLED_FROM_BUILD = ["node_modules/tailwindcss"];

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([.-].*)?$/i;

/** The packages whose code is in the page: every one the lock does not mark as for development. */
export function bundledPackages(lock) {
  const out = [];
  for (const [key, entry] of Object.entries(lock.packages ?? {})) {
    if (!key.startsWith("node_modules/")) continue;
    const bundled = !entry.dev || BUNDLED_FROM_BUILD.includes(key);
    // Type declarations carry no code into the page.
    const name = key.slice(key.lastIndexOf("node_modules/") + "node_modules/".length);
    if (!bundled || name.startsWith("@types/")) continue;
    out.push({ key, name, version: entry.version, license: entry.license ?? "" });
  }
  return out.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.key < b.key ? -1 : 1));
}

function licenceTexts(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((f) => LICENCE_FILE.test(f))
    .sort()
    .map((f) => ({ file: f, text: readFileSync(join(dir, f), "utf8").replace(/\r\n?/g, "\n").trimEnd() }));
}

// A package that ships no licence file may state its licence in its README's licence section.
function readmeLicence(dir) {
  const readme = readdirSync(dir).find((f) => /^readme(\.md)?$/i.test(f));
  if (!readme) return null;
  const text = readFileSync(join(dir, readme), "utf8").replace(/\r\n?/g, "\n");
  const found = /^(#{1,3}) *licen[cs]e\b.*$/im.exec(text);
  if (!found) return null;
  const rest = text.slice(found.index);
  const next = rest.slice(found[0].length).search(new RegExp(`^#{1,${found[1].length}} `, "m"));
  return (next < 0 ? rest : rest.slice(0, found[0].length + next)).trimEnd();
}

// The standard texts, for a package that names its licence and its author but ships no text.
const TEMPLATES = {
  "BSD-3-Clause": (holder) => `Copyright (c) ${holder}

Redistribution and use in source and binary forms, with or without modification, are permitted
provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice, this list of
   conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice, this list of
   conditions and the following disclaimer in the documentation and/or other materials provided
   with the distribution.
3. Neither the name of the copyright holder nor the names of its contributors may be used to
   endorse or promote products derived from this software without specific prior written
   permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS" AND ANY EXPRESS OR
IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND
FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR
CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,
DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER
IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT
OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.`,
  MIT: (holder) => `Copyright (c) ${holder}

Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
associated documentation files (the "Software"), to deal in the Software without restriction,
including without limitation the rights to use, copy, modify, merge, publish, distribute,
sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT
OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.`,
};

function author(dir) {
  try {
    const pkg = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
    return typeof pkg.author === "string" ? pkg.author : (pkg.author?.name ?? null);
  } catch {
    return null;
  }
}

function homepage(dir) {
  try {
    const pkg = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
    const repo = typeof pkg.repository === "string" ? pkg.repository : pkg.repository?.url;
    return pkg.homepage ?? repo ?? "";
  } catch {
    return "";
  }
}

export function render(root = uiRoot) {
  const lock = JSON.parse(readFileSync(join(root, "package-lock.json"), "utf8"));
  const parts = [
    "# Сторонние компоненты",
    "",
    "Corvanti Olvix использует компоненты других авторов. Ниже — их названия, версии, лицензии и полные тексты лицензий.",
    // The file ships to users as it stands: who edits what lives in this tool's header, and
    // `--check` names the tool when the file is out of date.
    "",
  ];
  const handKept = existsSync(fragments)
    ? readdirSync(fragments)
        .filter((f) => f.endsWith(".md"))
        .sort()
    : [];
  for (const f of handKept) parts.push(readFileSync(join(fragments, f), "utf8").replace(/\r\n?/g, "\n").trimEnd(), "");

  parts.push("## Компоненты интерфейса (JavaScript)", "");
  const packages = bundledPackages(lock);
  for (const p of packages) {
    const dir = join(root, p.key);
    parts.push(`### ${p.name} ${p.version}`, "", `Лицензия: ${p.license || "не указана"}`);
    const home = homepage(dir);
    if (home) parts.push(`Источник: ${home}`);
    parts.push("");
    const texts = licenceTexts(dir);
    if (texts.length === 0) {
      const fromReadme = existsSync(dir) ? readmeLicence(dir) : null;
      const holder = author(dir);
      if (fromReadme) parts.push("--- README ---", fromReadme, "");
      else if (holder && TEMPLATES[p.license]) {
        parts.push(`--- ${p.license} (пакет называет лицензию и авторов, но не прилагает её текста) ---`);
        parts.push(TEMPLATES[p.license](holder), "");
      } else parts.push(`(Текст лицензии не приложен к пакету; лицензия ${p.license}.)`, "");
    }
    for (const { file, text } of texts) {
      parts.push(`--- ${file} ---`, text, "");
    }
  }
  return parts.join("\n").trimEnd() + "\n";
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const text = render();
  if (process.argv.includes("--check")) {
    const committed = existsSync(output) ? readFileSync(output, "utf8") : "";
    if (committed !== text) {
      console.error(
        "app/resources/THIRD-PARTY.md is out of date: run `node ui/tools/third-party.mjs` and commit it" +
          " (it is written from app/resources/third-party/*.md and the locked packages: edit those, not the file).",
      );
      process.exit(1);
    }
    console.log("THIRD-PARTY.md is up to date");
  } else {
    writeFileSync(output, text);
    console.log(`wrote ${output}`);
  }
}
