import { describe, expect, it } from "vitest";
import { bannerAwareFit, bannerBottom, fitPadding } from "./fit";
import type { Bounds } from "./geometry";

/** A map that starts its move inside fitBounds, as the map library does. */
function fakeMap() {
  const fits: Array<{ bounds: unknown; top: number; duration: number }> = [];
  const listeners: Array<() => void> = [];
  return {
    fits,
    moveByUser: () => listeners.forEach((l) => l()),
    fitBounds(bounds: unknown, options: { padding: { top: number }; duration: number }) {
      listeners.forEach((l) => l());
      fits.push({ bounds, top: options.padding.top, duration: options.duration });
    },
    on(_event: "movestart", listener: () => void) {
      listeners.push(listener);
    },
  };
}

const A: Bounds = [37, 55, 38, 56];
const B: Bounds = [39, 57, 40, 58];

describe("fitPadding and bannerBottom", () => {
  it("takes the banner's lower edge into the top padding while it shows", () => {
    expect(fitPadding(null)).toEqual({ top: 50, right: 50, bottom: 50, left: 50 });
    expect(fitPadding(86)).toEqual({ top: 136, right: 50, bottom: 50, left: 50 });
    const banner = document.createElement("div");
    Object.defineProperties(banner, { offsetTop: { value: 56 }, offsetHeight: { value: 30 } });
    expect(bannerBottom(banner)).toBe(86);
    expect(bannerBottom(null)).toBeNull();
  });
});

describe("bannerAwareFit", () => {
  it("fits with the banner in the padding while it shows, and nothing more", () => {
    const map = fakeMap();
    const fit = bannerAwareFit(map, null);
    fit.fit(A, 86);
    fit.bannerShown(86);
    expect(map.fits).toEqual([{ bounds: A, top: 136, duration: 300 }]);
  });

  it("fits again with the banner once a fit brings it up, and only once", () => {
    const map = fakeMap();
    const fit = bannerAwareFit(map, null);
    fit.fit(A, null);
    fit.bannerShown(86);
    fit.bannerShown(86);
    expect(map.fits).toEqual([
      { bounds: A, top: 50, duration: 300 },
      { bounds: A, top: 136, duration: 300 },
    ]);
  });

  it("fits the initial box again when the banner comes up on opening", () => {
    const map = fakeMap();
    bannerAwareFit(map, A).bannerShown(86);
    expect(map.fits).toEqual([{ bounds: A, top: 136, duration: 300 }]);
  });

  it("leaves a map that was moved after the fit where it is", () => {
    const map = fakeMap();
    const fit = bannerAwareFit(map, A);
    map.moveByUser();
    fit.bannerShown(86);
    fit.fit(B, null);
    map.moveByUser();
    fit.bannerShown(86);
    expect(map.fits).toEqual([{ bounds: B, top: 50, duration: 300 }]);
  });
});
