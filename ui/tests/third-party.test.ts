// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { bundledPackages, render } from "../tools/third-party.mjs";

const committed = () => readFileSync(new URL("../../app/resources/THIRD-PARTY.md", import.meta.url), "utf8");

describe("THIRD-PARTY.md", () => {
  it("is what the locked packages and the hand-kept parts give (run node ui/tools/third-party.mjs)", () => {
    expect(committed() === render()).toBe(true);
  });

  it("names every package the page carries, and no build tool but Tailwind", () => {
    const lock = JSON.parse(readFileSync(new URL("../package-lock.json", import.meta.url), "utf8"));
    const names = bundledPackages(lock).map((p: { name: string }) => p.name);
    for (const name of ["react", "react-dom", "scheduler", "maplibre-gl", "@protomaps/basemaps", "tailwindcss"]) {
      expect(names).toContain(name);
    }
    for (const name of ["vite", "vitest", "typescript", "jsdom", "@types/react"]) expect(names).not.toContain(name);
    const text = committed();
    for (const name of names) expect(text).toContain(`### ${name} `);
    expect(text).toContain("## Библиотеки программы (C и C++)");
  });
});
