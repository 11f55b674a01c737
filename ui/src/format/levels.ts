// levels.ts: concentration levels, their names and colours, and the reading-quality labels.
import type { Level, Levels, Quality } from "../records";

export const LEVEL_NAMES: Readonly<Record<Level, string>> = {
  background: "фон",
  elevated: "повышенная",
  high: "высокая",
};

/** `extreme` from five times the high threshold; `invalid` for readings whose quality is not ok. */
export const LEVEL_COLOURS = {
  background: "#2E9E6A",
  elevated: "#E8A33A",
  high: "#D64545",
  extreme: "#8E1B2B",
  invalid: "#B3CBD0",
  track: "#1884B4",
  pipe: "#6B3FA0",
} as const;

export const QUALITY_LABELS: Readonly<Record<Quality, string>> = {
  ok: "достоверно",
  no_reflection: "нет отражения луча",
  weak_signal: "слабый отражённый сигнал",
  too_far: "цель дальше рабочей дальности",
  poor_fix: "мало спутников",
  on_ground: "дрон на земле",
};

export function levelOf(ppmM: number, levels: Levels): Level {
  if (ppmM >= levels.high) return "high";
  if (ppmM >= levels.elevated) return "elevated";
  return "background";
}

export function levelColour(ppmM: number, levels: Levels): string {
  if (ppmM >= 5 * levels.high) return LEVEL_COLOURS.extreme;
  return LEVEL_COLOURS[levelOf(ppmM, levels)];
}
