// testing.ts: acts shaped like the act builder's, for the benchmark and the in-browser timing.
import type { ActDocument, Block } from "./document";

// Shaped as the act builder lays a big survey out: the heads and the general sections, the
// flights table, the map, the hotspots table, then the hotspot cards (a bold line, seven fields,
// a photo pair for the first nineteen), the conclusion and the signatures: 400 blocks,
// 20 pictures, about 40 printed pages.
export function bigAct(version: number): ActDocument {
  const fields = (n: number, tag: string): Block => ({
    kind: "fields",
    rows: Array.from({ length: n }, (_, i) => [`${tag} — поле ${i + 1}`, `значение ${version}.${i}, 55.751234, 37.615678`]),
  });
  const text = "Зафиксировано превышение концентрации метана над фоновым уровнем вдоль трассы газопровода. ";
  const head: Block[] = [
    { kind: "approval", lines: ["УТВЕРЖДАЮ", "Главный инженер", "ООО «Газдиагностика»", "____________ Петров П. П.", "«___» ____________ 20__ г."] },
    { kind: "title", text: `АКТ № ${version}`, subtitle: "дистанционного обследования объекта на наличие утечек метана" },
    { kind: "place_date", place: "", date: "«7» марта 2024 г." },
    { kind: "heading", text: "1. Общие сведения" },
    fields(10, "Общие"),
    { kind: "heading", text: "2. Оборудование и условия" },
    fields(6, "Прибор"),
    { kind: "heading", text: "3. Обработка данных" },
    { kind: "paragraph", text: text.repeat(4), align: "justify", bold: false },
    { kind: "paragraph", text: text.repeat(3), align: "justify", bold: false },
    { kind: "heading", text: "4. Результаты" },
    { kind: "paragraph", text: "Таблица 1. Полёты", align: "left", bold: true },
    {
      kind: "table",
      headers: ["№", "Файл записи", "Время, UTC+3", "Записей", "Достоверных", "Макс., ppm·m", "Путь, м"],
      rows: Array.from({ length: 12 }, (_, r) => [`${r + 1}`, `flight_${r}.txt`, "10:15–10:42", "16 200", "15 980", "1 240", "5 310"]),
      widths: [0.06, 0.26, 0.2, 0.11, 0.13, 0.13, 0.11],
    },
    { kind: "paragraph", text: text, align: "justify", bold: false },
    { kind: "picture", image: { width: 16, height: 9, source: "map" }, caption: "Рисунок 1. Схема обследования", width_frac: 1 },
  ];
  const tail: Block[] = [
    { kind: "heading", text: "6. Заключение" },
    { kind: "paragraph", text: text.repeat(2), align: "justify", bold: false },
    { kind: "note", text: "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора." },
    { kind: "signatures", rows: [["Исполнитель", "Иванов И. И."], ["Утверждает", ""]] },
  ];
  // Cards fill what is left of the 400 blocks after the table section.
  const tableSection = 5;
  let room = 400 - head.length - tail.length - tableSection;
  const cards: Block[] = [];
  let hotspots = 0;
  for (let n = 1; room > 0; n += 1) {
    const withPhotos = n <= 19;
    const card: Block[] = [
      { kind: "paragraph", text: `Очаг № ${n}`, align: "left", bold: true },
      fields(7, `Очаг ${n}`),
    ];
    if (withPhotos) {
      card.push({
        kind: "picture_pair",
        left: [{ width: 4000, height: 3000, source: `IMG_${n}a.jpg` }, `Снимок ${n}`],
        right: n % 3 === 0 ? null : [{ width: 4000, height: 3000, source: `IMG_${n}b.jpg` }, `Снимок ${n}, крупно`],
      });
    }
    cards.push(...card.slice(0, room));
    room -= card.length;
    hotspots = n;
  }
  const table: Block[] = [
    { kind: "paragraph", text: "Таблица 2. Очаги", align: "left", bold: true },
    {
      kind: "table",
      headers: ["№", "Широта", "Долгота", "Пик, ppm·m", "Уровень", "Время пика, UTC+3", "Точек", "Точность места, м", "До трассы, м"],
      rows: Array.from({ length: hotspots }, (_, r) => [`${r + 1}`, "55.751234", "37.615678", "1 240", "высокий", "10:17:05", "14", "±4", "2,5"]),
      widths: [0.05, 0.13, 0.13, 0.11, 0.12, 0.13, 0.08, 0.12, 0.13],
    },
    { kind: "note", text: "Координаты — положение беспилотного воздушного судна в момент наибольшего значения." },
    { kind: "page_break" },
    { kind: "heading", text: "5. Карточки очагов" },
  ];
  return { title: `Акт № ${version}`, blocks: [...head, ...table, ...cards, ...tail] };
}
