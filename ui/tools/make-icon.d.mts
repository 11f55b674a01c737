export const SIDE: number;
export function decodePng(png: Buffer): { width: number; height: number; pixels: Buffer };
