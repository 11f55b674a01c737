// document.ts: the act as `report_preview` answers it, and the options both report commands take.
// Shaped exactly like their JSON; the act builder is the only producer of a document.
import type { Requisites } from "../../records";

export interface ReportOptions {
  number: string;
  place: string;
  /** YYYY-MM-DD; null lets the act take today's date. */
  date: string | null;
  requisites: Requisites;
  cards: boolean;
  /** A whole number, at least 1. */
  max_cards: number;
}

/** A picture of the act: "map" for the map snapshot, else a photo file name of the survey. */
export interface ActImage {
  width: number;
  height: number;
  source: string;
}

export type Align = "left" | "center" | "right" | "justify";

/** [key, value], [role, name], [image, caption]. */
export type TextPair = [string, string];

export type Block =
  | { kind: "approval"; lines: string[] }
  | { kind: "title"; text: string; subtitle: string | null }
  | { kind: "place_date"; place: string; date: string }
  | { kind: "heading"; text: string }
  | { kind: "paragraph"; text: string; align: Align; bold: boolean }
  | { kind: "note"; text: string }
  | { kind: "fields"; rows: TextPair[] }
  | { kind: "table"; headers: string[]; rows: string[][]; widths: number[] }
  | { kind: "picture"; image: ActImage; caption: string; width_frac: number }
  | { kind: "picture_pair"; left: [ActImage, string]; right: [ActImage, string] | null }
  | { kind: "signatures"; rows: TextPair[] }
  | { kind: "page_break" };

export type BlockKind = Block["kind"];

export interface ActDocument {
  title: string;
  blocks: Block[];
}

/**
 * The act's proposed file name, cleaned of what file systems refuse: every run of \ / : * ? " < > |
 * becomes one "_", then blanks at both ends go.
 */
export function safeFileName(text: string): string {
  return text.replace(/[\\/:*?"<>|]+/g, "_").trim();
}

/** "Акт", the number, the survey date, white space collapsed, then cleaned: the name without extension. */
export function proposedActName(number: string, surveyDate: string): string {
  return safeFileName(`Акт ${number} ${surveyDate}`.replace(/\s+/g, " "));
}
