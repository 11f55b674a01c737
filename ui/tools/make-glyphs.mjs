// make-glyphs.mjs: writes the map's label glyphs, the 24 signed-distance-field PBFs under
// ui/public/map/fonts/<stack>/<range>.pbf, and the fonts' licence OFL.txt beside them.
//
// The fonts come from Debian's fonts-noto-core (Regular, Italic) and fonts-noto-extra (Medium),
// downloaded and unpacked into a temporary folder; nothing is installed. fontnik (its addon ships
// prebuilt inside the npm package) renders each code-point range. Only the ranges the labels of
// Russia and its neighbours need are written: Latin, Latin Extended, Greek, Cyrillic and its
// supplement, Latin Extended Additional, punctuation, letter-like symbols (the № sign).
//
//   node make-glyphs.mjs            (from ui/tools; takes a few seconds)
import fontnik from "fontnik";
import { PbfReader as Pbf } from "pbf";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fail, requireFile, unpackPackages } from "./basemap/debian.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, "..", "public", "map", "fonts");
const fontDir = "usr/share/fonts/truetype/noto";

const STACKS = [
  { stack: "Noto Sans Regular", file: "NotoSans-Regular.ttf", pkg: "fonts-noto-core" },
  { stack: "Noto Sans Medium", file: "NotoSans-Medium.ttf", pkg: "fonts-noto-extra" },
  { stack: "Noto Sans Italic", file: "NotoSans-Italic.ttf", pkg: "fonts-noto-core" },
];
const RANGES = [0, 256, 768, 1024, 1280, 7680, 8192, 8448].map((start) => `${start}-${start + 255}`);

// The name table's version string (name id 5), e.g. "Version 2.007".
function fontVersion(font) {
  const tables = font.readUInt16BE(4);
  for (let i = 0; i < tables; i++) {
    const at = 12 + i * 16;
    if (font.toString("latin1", at, at + 4) !== "name") continue;
    const table = font.readUInt32BE(at + 8);
    const count = font.readUInt16BE(table + 2);
    const strings = table + font.readUInt16BE(table + 4);
    for (let r = 0; r < count; r++) {
      const rec = table + 6 + r * 12;
      const [platform, , , nameId, length, offset] = [0, 2, 4, 6, 8, 10].map((o) => font.readUInt16BE(rec + o));
      if (nameId !== 5 || platform !== 3) continue;
      const raw = font.subarray(strings + offset, strings + offset + length);
      let text = "";
      for (let k = 0; k + 1 < raw.length; k += 2) text += String.fromCharCode(raw.readUInt16BE(k));
      return text.split(";")[0].trim();
    }
  }
  fail("the font has no version string");
}

// Stack name and glyph count of one glyph PBF (glyphs.stacks[0].name, .glyphs[]).
function describe(buffer) {
  const pbf = new Pbf(buffer);
  const found = { names: [], glyphs: 0 };
  pbf.readFields((tag) => {
    if (tag !== 1) return;
    const end = pbf.readVarint() + pbf.pos;
    pbf.readFields((t) => {
      if (t === 1) found.names.push(pbf.readString());
      else if (t === 3) found.glyphs++; // left unread: readFields skips it
    }, null, end);
  }, null);
  return found;
}

function renderRange(font, range) {
  const [start, end] = range.split("-").map(Number);
  return new Promise((resolve, reject) =>
    fontnik.range({ font, start, end }, (error, data) => (error ? reject(error) : resolve(data))),
  );
}

// The OFL text of the Debian copyright file (DEP-5: continuation lines indented, " ." empty).
function oflText(copyright, versions) {
  const paragraphs = copyright.split(/\n[ \t]*\n/);
  const body = paragraphs.find((p) => p.startsWith("License: OFL-1.1\n"));
  const files = paragraphs.find((p) => p.startsWith("Files: *"));
  if (!body || !files) fail("the fonts' copyright file has no OFL-1.1 licence text");
  const unfold = (lines) => lines.map((l) => (l.trim() === "." ? "" : l.trim())).join("\n");
  const holders = /Copyright:\n((?: .*\n?)+)/.exec(files + "\n");
  return [
    "Noto Sans Regular, Medium and Italic, used for the map's labels as signed-distance-field glyphs.",
    ...versions,
    "",
    "Copyright:",
    holders ? unfold(holders[1].trimEnd().split("\n")) : "",
    "",
    "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
    "",
    "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007",
    "",
    unfold(body.split("\n").slice(1)).trim(),
    "",
  ].join("\n");
}

async function main() {
  const started = Date.now();
  const packages = [...new Set(STACKS.map((s) => s.pkg))];
  const unpacked = unpackPackages(packages);
  try {
    rmSync(outDir, { recursive: true, force: true });
    const versions = [];
    let total = 0;
    for (const { stack, file, pkg } of STACKS) {
      const font = readFileSync(requireFile(unpacked.root, join(fontDir, file), `font ${file} of ${pkg}`));
      const version = fontVersion(font);
      versions.push(`${stack}: ${file}, ${version}, from the Debian package ${pkg} ${unpacked.versions[pkg]}.`);
      mkdirSync(join(outDir, stack), { recursive: true });
      for (const range of RANGES) {
        const data = await renderRange(font, range);
        const { names, glyphs } = describe(data);
        if (glyphs === 0) fail(`${stack} ${range}: the range came out empty`);
        if (names.length !== 1 || names[0] !== stack) fail(`${stack} ${range}: fontnik named the stack ${names}`);
        writeFileSync(join(outDir, stack, `${range}.pbf`), data);
        total += data.length;
        console.log(`${stack}/${range}.pbf  ${glyphs} glyphs  ${data.length} bytes`);
      }
    }
    const copyright = readFileSync(requireFile(unpacked.root, "usr/share/doc/fonts-noto-core/copyright", "the fonts' copyright file"), "utf8");
    writeFileSync(join(outDir, "OFL.txt"), oflText(copyright, versions));
    console.log(`${STACKS.length * RANGES.length} files, ${total} bytes, ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    unpacked.remove();
  }
}

await main();
