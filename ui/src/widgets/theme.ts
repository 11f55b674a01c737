// theme.ts: the colour tokens and the font stack for code that paints without classes
// (the map's layers, the chart's canvas). The style sheet defines the same seven tokens.
export const COLOURS = {
  brand: "#0C425A",
  "brand-accent": "#1884B4",
  "brand-tint": "#D2EDF9",
  ink: "#31454E",
  "ink-muted": "#74A0A9",
  "ink-line": "#B3CBD0",
  "ink-bg": "#F6F8F9",
} as const;

export const FONT_STACK =
  '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';
