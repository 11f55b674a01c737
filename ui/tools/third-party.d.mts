export function bundledPackages(lock: unknown): Array<{ key: string; name: string; version: string; license: string }>;
export function render(root?: string): string;
