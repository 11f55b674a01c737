export const SIDE: number;
export const THEME_SIDES: number[];
export function decodePng(png: Buffer): { width: number; height: number; pixels: Buffer };
