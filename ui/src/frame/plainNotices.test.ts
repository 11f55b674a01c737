import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { plainNotices } from "./plainNotices";

describe("plainNotices", () => {
  it.each([
    ["# Сторонние компоненты", "Сторонние компоненты"],
    ["### react 19.3.1 ###", "react 19.3.1"],
    ["- пункт", "• пункт"],
    ["  * вложенный пункт", "  • вложенный пункт"],
    ["1. Definitions.", "1. Definitions."],
    ["шрифты (`ui/public/map/fonts/`)", "шрифты (ui/public/map/fonts/)"],
    ["**React** — MIT", "React — MIT"],
    ["[сайт](https://example.org) и <https://a.example/x>", "сайт (https://example.org) и https://a.example/x"],
    ["> цитата", "цитата"],
    ["a * b and snake_case_name, 2 * 3", "a * b and snake_case_name, 2 * 3"],
    ["Copyright (c) Jane <jane@example.org>", "Copyright (c) Jane <jane@example.org>"],
    ["\\*не список", "*не список"],
    ["#не заголовок", "#не заголовок"],
    ["<script>alert(1)</script>", "<script>alert(1)</script>"],
  ])("%j reads %j", (markdown, plain) => {
    expect(plainNotices(markdown)).toBe(plain);
  });

  it("joins the lines of a paragraph and of a list item, and leaves indented and numbered lines", () => {
    expect(plainNotices("Первая строка\nвторая строка.\n\n- пункт\n  продолжение\nещё\n\n1. Один\n2. Два\n   (a) вложенный\n(b) ещё")).toBe(
      "Первая строка вторая строка.\n\n• пункт\n  продолжение ещё\n\n1. Один\n2. Два\n   (a) вложенный\n(b) ещё",
    );
  });

  it("drops the fences of a code block and keeps its lines as they are", () => {
    expect(plainNotices("Лицензия:\n\n```text\n# not a heading\n* not a list\n  `kept`\n```\nдальше")).toBe(
      "Лицензия:\n\n# not a heading\n* not a list\n  `kept`\nдальше",
    );
  });

  it("turns the shipped notices into text without Markdown marks or the developers' note", () => {
    const shipped = readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), "../../../app/resources/THIRD-PARTY.md"), "utf8");
    expect(shipped).not.toMatch(/third-party\.mjs|edit app\/resources/);
    const plain = plainNotices(shipped);
    const lines = plain.split("\n");
    expect(lines[0]).toBe("Сторонние компоненты");
    expect(lines.filter((l) => /^\s*(#{1,6}\s|```)/.test(l))).toEqual([]);
    expect(plain).toContain("Компоненты интерфейса (JavaScript)");
    expect(plain).not.toMatch(/`[^`\n]+`/);
    expect(plain).toContain("Noto Sans 2.004 (map labels)\n\nThe map draws its labels with signed-distance-field glyphs rendered from Noto Sans Regular, Medium");
  });
});
