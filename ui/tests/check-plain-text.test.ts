// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { findHtmlSinks } from "../tools/check-plain-text.mjs";

const dirs: string[] = [];
afterEach(() => {
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

function tree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), "olvix-src-"));
  dirs.push(root);
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(root, name, ".."), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  return root;
}

describe("the plain-text check", () => {
  it.each([
    ["screens/a/A.tsx", "<div dangerouslySetInnerHTML={{ __html: notes }} />"],
    ["b.ts", "box.innerHTML = text;"],
    ["c.ts", "el.insertAdjacentHTML('beforeend', t)"],
    ["d.ts", "el.setHTML(t)"],
    ["e.js", "popup.setHTML(name)"],
  ])("finds %s", (name, line) => {
    const found = findHtmlSinks(tree({ [name]: `const x = 1;\n${line}\n` }));
    expect(found).toHaveLength(1);
    expect(found[0]).toMatch(new RegExp(`^${name.replace(/[./]/g, "\\$&")}:2: `));
  });

  it("passes text rendering and files that are not code", () => {
    expect(findHtmlSinks(tree({ "a.tsx": "<pre>{text}</pre>", "b.css": ".innerHTML{}" }))).toEqual([]);
  });

  it("finds nothing in the page's own sources", () => {
    expect(findHtmlSinks(fileURLToPath(new URL("../src", import.meta.url)))).toEqual([]);
  });
});
