export const FORBIDDEN: string[];
export function findHtmlSinks(dir: string): string[];
