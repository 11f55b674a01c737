import { describe, expect, it } from "vitest";
import { photoUrl } from "./photoUrl";

describe("photoUrl", () => {
  it.each([
    ["o1", "s2", "IMG 1.jpg", "photo://localhost/o1%2Fs2%2FIMG%201.jpg"],
    ["o1", "s2", "ёлка.jpg", "photo://localhost/o1%2Fs2%2F%D1%91%D0%BB%D0%BA%D0%B0.jpg"],
    ["o1", "s2", "a#b.jpg", "photo://localhost/o1%2Fs2%2Fa%23b.jpg"],
    ["o1", "s2", "100%.jpg", "photo://localhost/o1%2Fs2%2F100%25.jpg"],
    ["o1", "s2", "a-b_c.d!~*'().JPG", "photo://localhost/o1%2Fs2%2Fa-b_c.d!~*'().JPG"],
    ["o1", "s2", "x?y&z=1.jpg", "photo://localhost/o1%2Fs2%2Fx%3Fy%26z%3D1.jpg"],
  ])("%s/%s/%s", (objectId, surveyId, fileName, url) => {
    expect(photoUrl(objectId, surveyId, fileName)).toBe(url);
  });
});
