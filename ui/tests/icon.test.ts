// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { decodePng, SIDE, THEME_SIDES } from "../tools/make-icon.mjs";

const icons = new URL("../../app/resources/icons/", import.meta.url);

describe("the window icon", () => {
  it("is 32 × 32 RGBA, 4096 bytes, the picture rendered from olvix.svg", () => {
    const rgba = readFileSync(new URL("olvix-32.rgba", icons));
    expect(rgba.length).toBe(SIDE * SIDE * 4);
    const { width, height, pixels } = decodePng(readFileSync(new URL("olvix-32.png", icons)));
    expect([width, height]).toEqual([32, 32]);
    expect(pixels.equals(rgba)).toBe(true);
    // Transparent corners, the brand colour inside.
    expect(rgba[3]).toBe(0);
    const centreLeft = (16 * SIDE + 3) * 4;
    expect([...rgba.subarray(centreLeft, centreLeft + 4)]).toEqual([0x0c, 0x42, 0x5a, 0xff]);
  });

  it.each(THEME_SIDES)("has a %i px menu icon from the same picture", (side) => {
    const { width, height, pixels } = decodePng(readFileSync(new URL(`olvix-${side}.png`, icons)));
    expect([width, height]).toEqual([side, side]);
    expect(pixels[3]).toBe(0);
    // The same point of the picture as in the window icon: the brand colour, opaque.
    const row = side / 2;
    const col = (3 * side) / SIDE;
    const at = (row * side + col) * 4;
    expect([...pixels.subarray(at, at + 4)]).toEqual([0x0c, 0x42, 0x5a, 0xff]);
  });
});
