// The committed sprite: every icon the base style can ask for is there, at both densities,
// and the pictures are the size their indexes say.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { overviewLayers, reachableIcons } from "../basemap/style.mjs";
import { PUBLIC_MAP } from "./helpers.mjs";

const SPRITES = join(PUBLIC_MAP, "sprites");
const index = (suffix) => JSON.parse(readFileSync(join(SPRITES, `light${suffix}.json`), "utf8"));

function pngSize(file) {
  const b = readFileSync(join(SPRITES, file));
  assert.equal(b.toString("latin1", 1, 4), "PNG", `${file} is no PNG`);
  assert.equal(b.toString("latin1", 12, 16), "IHDR");
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

test("the sprites folder holds the four sprite files and the icon licence", () => {
  assert.deepEqual(readdirSync(SPRITES).sort(), ["LICENSE-tangrams-icons.md", "light.json", "light.png", "light@2x.json", "light@2x.png"]);
});

test("every icon-image the light style can reach is in light.json", () => {
  const reachable = reachableIcons(overviewLayers());
  // The point-of-interest kinds, the one-way arrow, town spot, capital and three shield families.
  assert.ok(reachable.length >= 53, `only ${reachable.length} icons reachable`);
  for (const name of ["arrow", "townspot", "capital", "train_station", "generic_shield-1char", "US:I-5char"]) assert.ok(reachable.includes(name), name);
  const one = index("");
  for (const name of reachable) assert.ok(one[name], `light.json lacks ${name}`);
  assert.deepEqual(Object.keys(one).sort(), reachable);
});

test("the @2x index has pixel ratio 2 and doubles every place and size", () => {
  const one = index("");
  const two = index("@2x");
  assert.deepEqual(Object.keys(two).sort(), Object.keys(one).sort());
  for (const [name, a] of Object.entries(one)) {
    const b = two[name];
    assert.equal(a.pixelRatio, 1, name);
    assert.equal(b.pixelRatio, 2, name);
    for (const k of ["x", "y", "width", "height"]) assert.equal(b[k], a[k] * 2, `${name}.${k}`);
  }
});

test("each picture is twice as large at @2x and holds every icon of its index", () => {
  const p1 = pngSize("light.png");
  const p2 = pngSize("light@2x.png");
  assert.deepEqual(p2, { width: p1.width * 2, height: p1.height * 2 });
  for (const [suffix, size] of [["", p1], ["@2x", p2]]) {
    const boxes = Object.entries(index(suffix));
    for (const [name, i] of boxes) {
      assert.ok(i.x >= 0 && i.y >= 0 && i.x + i.width <= size.width && i.y + i.height <= size.height, `${name}${suffix} outside the picture`);
    }
    // The packer leaves no icon on top of another.
    for (let a = 0; a < boxes.length; a++) {
      for (let b = a + 1; b < boxes.length; b++) {
        const [na, ia] = boxes[a];
        const [nb, ib] = boxes[b];
        const apart = ia.x + ia.width <= ib.x || ib.x + ib.width <= ia.x || ia.y + ia.height <= ib.y || ib.y + ib.height <= ia.y;
        assert.ok(apart, `${na} overlaps ${nb}`);
      }
    }
  }
});

test("the icon licence names every icon and the licences", () => {
  const text = readFileSync(join(SPRITES, "LICENSE-tangrams-icons.md"), "utf8");
  assert.match(text, /CC0 1\.0 Universal/);
  for (const name of Object.keys(index(""))) assert.ok(text.includes(`\`${name}\``), `the licence does not name ${name}`);
});

test("icon names are enumerated from the expressions as the filters bound them", () => {
  const layer = (icon, filter) => ({ id: "x", type: "symbol", filter, layout: { "icon-image": icon } });
  const kinds = ["in", ["get", "kind"], ["literal", ["a", "station", "b"]]];
  assert.deepEqual(reachableIcons([layer(["match", ["get", "kind"], "station", "train", ["get", "kind"]], kinds)]), ["a", "b", "train"]);
  assert.deepEqual(reachableIcons([layer(["step", ["zoom"], ["case", ["==", ["get", "capital"], "yes"], "capital", "dot"], 8, ""], null)]), ["capital", "dot"]);
  const short = ["all", ["<=", ["length", ["get", "ref"]], 2]];
  assert.deepEqual(reachableIcons([layer(["concat", "s-", ["length", ["get", "ref"]], "char"], short)]), ["s-1char", "s-2char"]);
  // An input the filter leaves open cannot be listed: the sprite tool stops rather than guess.
  assert.throws(() => reachableIcons([layer(["get", "kind"], null)]), /does not bound kind/);
  assert.throws(() => reachableIcons([layer(["coalesce", ["get", "a"], "b"], null)]), /cannot enumerate/);
});
