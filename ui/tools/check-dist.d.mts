export const MAX_APP_CHUNK_BYTES: number;
export const FONTS: string[];
export const RANGES: string[];
export function mapRows(): string[];
export function checkDist(
  dist: string,
  options?: { mapPending?: boolean },
): {
  problems: string[];
  files: string[];
  sizes: Map<string, number>;
  script?: string | null;
  style?: string | null;
  worker?: string | null;
  missingMap?: string[];
};
