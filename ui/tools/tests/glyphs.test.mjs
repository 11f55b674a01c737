// The committed glyph PBFs: 24 files that decode, name their stack and range, and hold the
// letters the Russian labels need.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { PbfReader } from "pbf";
import { overviewLayers, fontStacks } from "../basemap/style.mjs";
import { PUBLIC_MAP } from "./helpers.mjs";

const FONTS = join(PUBLIC_MAP, "fonts");
const STACKS = ["Noto Sans Italic", "Noto Sans Medium", "Noto Sans Regular"];
const RANGES = ["0-255", "256-511", "768-1023", "1024-1279", "1280-1535", "7680-7935", "8192-8447", "8448-8703"];

function decode(bytes) {
  const stacks = [];
  const pbf = new PbfReader(bytes);
  pbf.readFields((tag) => {
    if (tag !== 1) return;
    const stack = { name: null, range: null, ids: [] };
    pbf.readMessage((t) => {
      if (t === 1) stack.name = pbf.readString();
      else if (t === 2) stack.range = pbf.readString();
      else if (t === 3) {
        const glyph = { id: null, width: 0, bitmap: null };
        pbf.readMessage((g) => {
          if (g === 1) glyph.id = pbf.readVarint();
          else if (g === 2) glyph.bitmap = pbf.readBytes();
          else if (g === 3) glyph.width = pbf.readVarint();
        }, glyph);
        stack.ids.push(glyph);
      }
    }, stack);
    stacks.push(stack);
  });
  return stacks;
}

function glyphIds(stack, range) {
  const [s] = decode(readFileSync(join(FONTS, stack, `${range}.pbf`)));
  return new Map(s.ids.map((g) => [g.id, g]));
}

test("the fonts folder holds exactly the three stacks, eight ranges each, and the licence", () => {
  assert.deepEqual(readdirSync(FONTS).sort(), ["Noto Sans Italic", "Noto Sans Medium", "Noto Sans Regular", "OFL.txt"]);
  for (const stack of STACKS) assert.deepEqual(readdirSync(join(FONTS, stack)).sort(), RANGES.map((r) => `${r}.pbf`).sort());
  const ofl = readFileSync(join(FONTS, "OFL.txt"), "utf8");
  assert.match(ofl, /SIL OPEN FONT LICENSE Version 1\.1/);
  assert.match(ofl, /Google/);
  assert.match(ofl, /Noto Sans Medium: NotoSans-Medium\.ttf, Version \d+\.\d+/);
});

test("every PBF decodes to one stack named as its folder, with its range and glyphs inside it", () => {
  for (const stack of STACKS) {
    for (const range of RANGES) {
      const stacks = decode(readFileSync(join(FONTS, stack, `${range}.pbf`)));
      assert.equal(stacks.length, 1, `${stack}/${range}`);
      assert.equal(stacks[0].name, stack);
      assert.equal(stacks[0].range, range);
      const [lo, hi] = range.split("-").map(Number);
      assert.ok(stacks[0].ids.length > 0, `${stack}/${range} is empty`);
      for (const g of stacks[0].ids) assert.ok(g.id >= lo && g.id <= hi, `${stack}/${range} holds ${g.id}`);
    }
  }
});

test("1024-1279 holds А to я and ё with bitmaps; 0-255 the digits and Latin letters", () => {
  const needCyrillic = [...Array.from({ length: 0x44f - 0x410 + 1 }, (_, i) => 0x410 + i), 0x401, 0x451];
  const needLatin = [..."0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"].map((c) => c.codePointAt(0));
  for (const stack of STACKS) {
    const cyr = glyphIds(stack, "1024-1279");
    for (const id of needCyrillic) {
      assert.ok(cyr.has(id), `${stack} lacks U+${id.toString(16)}`);
      assert.ok(cyr.get(id).bitmap?.length > 0, `${stack} U+${id.toString(16)} has no bitmap`);
    }
    const latin = glyphIds(stack, "0-255");
    for (const id of needLatin) assert.ok(latin.has(id), `${stack} lacks ${String.fromCodePoint(id)}`);
    assert.ok(glyphIds(stack, "8448-8703").has(0x2116), `${stack} lacks №`);
  }
});

test("every font stack the base style names has its glyphs", () => {
  const stacks = fontStacks(overviewLayers());
  assert.deepEqual(stacks, STACKS);
  for (const s of stacks) assert.ok(existsSync(join(FONTS, s, "0-255.pbf")));
});
