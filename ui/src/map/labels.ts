// labels.ts: the base map's label texts show each name once. The style generator writes a
// second line with the local name under the Russian one whenever a feature's `script` is not
// Cyrillic, and a feature without `script` (the regions cut for the program have none) counts as
// such: "Лесная улица" came out twice. Here every later line of a `format` text shows only when
// it differs from each line above it and is not empty.
type Expr = unknown;

const BREAK = "\n";

function isOptions(value: Expr): boolean {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The `format` arguments as sections: content and its options (or none). */
function sections(args: Expr[]): Array<{ content: Expr; options?: Expr }> | null {
  const out: Array<{ content: Expr; options?: Expr }> = [];
  for (let k = 0; k < args.length; k++) {
    const content = args[k];
    if (isOptions(content)) return null;
    if (k + 1 < args.length && isOptions(args[k + 1])) {
      out.push({ content, options: args[k + 1] });
      k++;
    } else {
      out.push({ content });
    }
  }
  return out;
}

function text(content: Expr): Expr {
  return ["to-string", content];
}

/**
 * One `format` expression with its later lines guarded. Only the shape the generator writes is
 * changed (one section a line, lines parted by a "\n" section); any other is left as it is.
 */
function guardFormat(expr: Expr[]): Expr[] {
  const parts = sections(expr.slice(1));
  if (!parts || parts.length < 3 || parts.length % 2 === 0) return expr;
  const lines: Array<{ content: Expr; options?: Expr }> = [];
  for (let k = 0; k < parts.length; k++) {
    const part = parts[k]!;
    if (k % 2 === 1) {
      if (part.content !== BREAK) return expr;
    } else {
      if (part.content === BREAK) return expr;
      lines.push(part);
    }
  }
  const out: Expr[] = ["format"];
  const push = (content: Expr, options?: Expr) => {
    out.push(content);
    if (options !== undefined) out.push(options);
  };
  lines.forEach((line, k) => {
    const breakOptions = parts[2 * k - 1]?.options;
    const content = line.content;
    if (k === 0) {
      push(content, line.options);
      return;
    }
    const shown = [
      "all",
      ["!=", text(content), ""],
      ...lines.slice(0, k).map((above) => ["!=", text(content), text(above.content)]),
    ];
    push(["case", shown, BREAK, ""], breakOptions);
    push(["case", shown, content, ""], line.options);
  });
  return out;
}

/** Walks the expression; the sections of a `format` are walked before it is guarded. */
function walk(expr: Expr): Expr {
  if (!Array.isArray(expr)) return expr;
  if (expr[0] === "literal") return expr;
  const inner = expr.map((part, k) => (k === 0 ? part : walk(part)));
  return inner[0] === "format" ? guardFormat(inner) : inner;
}

/** A label text whose repeated or empty later lines are left out. */
export function withoutRepeatedLines<T>(textField: T): T {
  return walk(textField) as T;
}
