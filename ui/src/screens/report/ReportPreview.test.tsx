import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { photoUrl } from "../../platform/photoUrl";
import type { ActDocument, ActImage, Block } from "./document";
import { ReportPreview } from "./ReportPreview";
import { safeFileName, proposedActName } from "./document";

const SNAPSHOT = "data:image/jpeg;base64,/9j/SNAP";
const map: ActImage = { width: 16, height: 9, source: "map" };
const photo = (source: string): ActImage => ({ width: 4000, height: 3000, source });
const photoSrc = (name: string) => photoUrl("o1", "s1", name);

function draw(blocks: unknown[], mapSnapshot: string | null = SNAPSHOT) {
  const document = { title: "Акт", blocks } as ActDocument;
  const view = render(<ReportPreview document={document} mapSnapshot={mapSnapshot} photoSrc={photoSrc} />);
  const page = screen.getByTestId("act-page");
  return { view, page, kind: (kind: string) => page.querySelector<HTMLElement>(`[data-kind="${kind}"]`)! };
}

describe("ReportPreview", () => {
  it("draws the page at 640 px with its margins and font", () => {
    const { page } = draw([]);
    expect(page.style.width).toBe("640px");
    expect(page.style.padding).toBe("48px 40px 48px 72px");
    expect(page.style.fontSize).toBe("12px");
    expect(page.style.fontFamily).toContain("PT Sans");
  });

  it.each<[string, Block, (el: HTMLElement) => void]>([
    [
      "approval",
      { kind: "approval", lines: ["УТВЕРЖДАЮ", "Главный инженер"] },
      (el) => {
        expect(el.classList).toContain("ml-[55%]");
        expect([...el.children].map((c) => c.textContent)).toEqual(["УТВЕРЖДАЮ", "Главный инженер"]);
      },
    ],
    [
      "title",
      { kind: "title", text: "АКТ № 5", subtitle: "обследования газопровода" },
      (el) => {
        expect(el.classList).toContain("text-center");
        const [title, subtitle] = [...el.children] as HTMLElement[];
        expect(title!.textContent).toBe("АКТ № 5");
        expect([...title!.classList]).toEqual(expect.arrayContaining(["font-bold", "text-[15px]"]));
        expect(subtitle!.textContent).toBe("обследования газопровода");
        expect([...subtitle!.classList]).toEqual(expect.arrayContaining(["text-[13px]", "mx-8"]));
      },
    ],
    ["title without subtitle", { kind: "title", text: "АКТ", subtitle: null }, (el) => expect(el.children).toHaveLength(1)],
    [
      "place_date",
      { kind: "place_date", place: "г. Тверь", date: "07.03.2024" },
      (el) => expect([...el.children].map((c) => c.textContent)).toEqual(["г. Тверь", "07.03.2024"]),
    ],
    [
      "place_date with an empty place",
      { kind: "place_date", place: "", date: "07.03.2024" },
      (el) => expect(el.children[0]!.textContent).toBe("г. ____________"),
    ],
    [
      "heading",
      { kind: "heading", text: "1. Общие сведения" },
      (el) => {
        expect(el.textContent).toBe("1. Общие сведения");
        expect([...el.classList]).toEqual(expect.arrayContaining(["font-bold", "text-[13px]", "mt-4", "mb-1"]));
      },
    ],
    [
      "paragraph",
      { kind: "paragraph", text: "Строка 1\nСтрока 2", align: "justify", bold: true },
      (el) => {
        expect(el.textContent).toBe("Строка 1\nСтрока 2");
        expect([...el.classList]).toEqual(expect.arrayContaining(["text-justify", "font-bold"]));
      },
    ],
    [
      "a line for writing by hand",
      { kind: "paragraph", text: "_".repeat(120), align: "left", bold: false },
      (el) => expect([...el.classList]).toEqual(expect.arrayContaining(["whitespace-nowrap", "overflow-hidden"])),
    ],
    [
      "note",
      { kind: "note", text: "Примечание" },
      (el) => {
        expect([...el.classList]).toEqual(expect.arrayContaining(["text-[10.5px]", "text-[#5c7378]", "text-justify"]));
      },
    ],
    [
      "fields",
      { kind: "fields", rows: [["Заказчик", "АО «Газ»"], ["Носитель", ""]] },
      (el) => {
        // One grid: key, value, key, value.
        expect(el.classList).toContain("grid-cols-[36%_minmax(0,1fr)]");
        expect([...el.children].map((c) => c.textContent)).toEqual(["Заказчик", "АО «Газ»", "Носитель", ""]);
        expect(el.children[0]!.classList).toContain("text-[#5c7378]");
      },
    ],
    [
      "table",
      { kind: "table", headers: ["№", "Очаг"], rows: [["1", "A"], ["2", "B"], ["3", "C"]], widths: [0.25, 0.75] },
      (el) => {
        const headers = [...el.querySelectorAll("th")];
        expect(headers.map((h) => h.textContent)).toEqual(["№", "Очаг"]);
        expect(headers.map((h) => h.style.width)).toEqual(["25%", "75%"]);
        expect(el.querySelectorAll("tbody tr")).toHaveLength(3);
        expect([...el.classList]).toEqual(expect.arrayContaining(["w-full", "border-collapse", "text-[10.5px]"]));
        expect(headers[0]!.classList).toContain("bg-[#e9f0f2]");
      },
    ],
    [
      "table of no rows",
      { kind: "table", headers: ["№"], rows: [], widths: [1] },
      (el) => expect(el.querySelectorAll("tbody tr")).toHaveLength(0),
    ],
    [
      "map picture with a snapshot",
      { kind: "picture", image: map, caption: "Схема обследования", width_frac: 0.5 },
      (el) => {
        const img = el.querySelector("img")!;
        expect(img.getAttribute("src")).toBe(SNAPSHOT);
        expect(img.style.width).toBe("50%");
        expect(img.classList).toContain("max-h-[420px]");
        expect(el.querySelector("figcaption")!.textContent).toBe("Схема обследования");
      },
    ],
    [
      "photo picture",
      { kind: "picture", image: photo("IMG 1.jpg"), caption: "Снимок", width_frac: 1 },
      (el) => expect(el.querySelector("img")!.getAttribute("src")).toBe("photo://localhost/o1%2Fs1%2FIMG%201.jpg"),
    ],
    [
      "picture_pair",
      { kind: "picture_pair", left: [photo("a.jpg"), "Слева"], right: [photo("b.jpg"), "Справа"] },
      (el) => {
        expect([...el.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual([
          photoSrc("a.jpg"),
          photoSrc("b.jpg"),
        ]);
        expect([...el.querySelectorAll("figcaption")].map((c) => c.textContent)).toEqual(["Слева", "Справа"]);
      },
    ],
    [
      "picture_pair without a right picture",
      { kind: "picture_pair", left: [photo("a.jpg"), "Слева"], right: null },
      (el) => {
        expect(el.children).toHaveLength(2);
        expect(el.querySelectorAll("img")).toHaveLength(1);
      },
    ],
    [
      "signatures",
      { kind: "signatures", rows: [["Исполнитель", "Иванов И. И."], ["Утверждает", ""]] },
      (el) => {
        expect(el.classList).toContain("mt-6");
        const [first, second] = [...el.children] as HTMLElement[];
        expect(first!.children[0]!.textContent).toBe("Исполнитель");
        expect(first!.children[1]!.textContent).toBe("подпись");
        expect(first!.children[2]!.textContent).toBe("Иванов И. И.");
        expect(second!.classList).toContain("mt-5");
        expect(first!.children[1]!.classList).toContain("top-3");
        expect(second!.children[2]!.textContent).toBe("____________________");
      },
    ],
    [
      "page_break",
      { kind: "page_break" },
      (el) => {
        expect(el.tagName).toBe("HR");
        expect(el.classList).toContain("border-dashed");
      },
    ],
  ])("draws %s", (_name, block, check) => {
    const { kind } = draw([block]);
    check(kind(block.kind));
  });

  it("shows the box with «схема» for the map picture while no snapshot is held", () => {
    const { kind } = draw([{ kind: "picture", image: map, caption: "Схема", width_frac: 1 }], null);
    const el = kind("picture");
    expect(el.querySelector("img")).toBeNull();
    expect(el.textContent).toContain("схема");
  });

  it("draws an image with an empty address for the map in a pair while no snapshot is held", () => {
    const { kind } = draw([{ kind: "picture_pair", left: [map, "Схема"], right: null }], null);
    const img = kind("picture_pair").querySelector("img")!;
    expect(img).toBeTruthy();
    expect(img.getAttribute("src")).toBeNull();
  });

  it("shows a box instead of a photo that fails to load", () => {
    const { kind } = draw([
      { kind: "picture", image: photo("gone.jpg"), caption: "Очаг 1", width_frac: 1 },
      { kind: "picture_pair", left: [photo("gone2.jpg"), "Очаг 2"], right: null },
    ]);
    for (const name of ["picture", "picture_pair"]) {
      fireEvent.error(kind(name).querySelector("img")!);
      expect(kind(name).querySelector("img")).toBeNull();
      expect(kind(name).textContent).toContain("снимок не загрузился");
    }
  });

  it("skips a block of an unknown kind and anything that is not a block", () => {
    const { page } = draw([
      { kind: "heading", text: "до" },
      { kind: "hologram", text: "нет" },
      null,
      42,
      { kind: "heading", text: "после" },
    ]);
    expect(page.textContent).toBe("допосле");
  });

  it("draws markup in the act's texts as plain text", () => {
    const { page } = draw([
      { kind: "heading", text: "<b>ГРС</b><img src=x onerror=alert(1)>" },
      { kind: "fields", rows: [["<i>ключ</i>", "<script>x</script>"]] },
    ]);
    expect(page.querySelector("b, i, script, img")).toBeNull();
    expect(page.textContent).toContain("<b>ГРС</b>");
  });
});

describe("safeFileName", () => {
  it.each([
    ["Акт 12/3 2024-03-07", "Акт 12_3 2024-03-07"],
    ["a:*?b", "a_b"],
    ['\\/:*?"<>|', "_"],
    ["  a|b  ", "a_b"],
    ["ok", "ok"],
    ["", ""],
  ])("%j gives %j", (text, expected) => expect(safeFileName(text)).toBe(expected));

  it.each([
    ["", "Акт 2024-03-07"],
    ["12/3", "Акт 12_3 2024-03-07"],
    ["a:*?b", "Акт a_b 2024-03-07"],
    ["  7  ", "Акт 7 2024-03-07"],
    ["1\t\n2", "Акт 1 2 2024-03-07"],
  ])("the act number %j proposes %j", (number, expected) => expect(proposedActName(number, "2024-03-07")).toBe(expected));
});
