#!/usr/bin/env node
// make-icon.mjs: renders the window icon, app/resources/icons/olvix.svg, to the 32 × 32 RGBA
// picture the window carries: 4096 bytes, 8 bits a channel, rows top to bottom, alpha not
// premultiplied (as GdkPixbuf takes it). Writes olvix-32.png beside it too, and the menu
// icons olvix-64.png, olvix-128.png and olvix-256.png that the install puts in the icon theme.
//
//   node ui/tools/make-icon.mjs           (needs rsvg-convert: Debian librsvg2-bin)
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const icons = fileURLToPath(new URL("../../app/resources/icons/", import.meta.url));
export const SIDE = 32;
export const THEME_SIDES = [32, 64, 128, 256];

/** The pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes). */
export function decodePng(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let at = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) throw new Error("expected 8-bit RGBA, not interlaced");
    } else if (type === "IDAT") idat.push(body);
    else if (type === "IEND") break;
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let row = 0; row < height; ++row) {
    const filter = raw[row * (stride + 1)];
    const line = raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= 4 ? out[row * stride + i - 4] : 0;
      const up = row > 0 ? out[(row - 1) * stride + i] : 0;
      const upLeft = row > 0 && i >= 4 ? out[(row - 1) * stride + i - 4] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      out[row * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  return { width, height, pixels: out };
}

function render(side) {
  const png = execFileSync("rsvg-convert", ["-w", String(side), "-h", String(side), "-f", "png", `${icons}olvix.svg`]);
  const picture = decodePng(png);
  if (picture.width !== side || picture.height !== side) throw new Error(`rendered ${picture.width} × ${picture.height}`);
  return { png, pixels: picture.pixels };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  for (const side of THEME_SIDES) {
    const { png, pixels } = render(side);
    writeFileSync(`${icons}olvix-${side}.png`, png);
    if (side === SIDE) writeFileSync(`${icons}olvix-32.rgba`, pixels);
  }
  console.log(`wrote ${icons}olvix-32.rgba and olvix-{${THEME_SIDES.join(",")}}.png`);
}
