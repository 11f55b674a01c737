#!/usr/bin/env node
// check-plain-text.mjs: fails when page code could render text as HTML. Names, titles, file
// names, command messages, update notes, the agreement and the notices come from users, files
// and the network; they are always rendered as text, so none of these may appear under ui/src.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("..", import.meta.url));

export const FORBIDDEN = ["dangerouslySetInnerHTML", "innerHTML", "outerHTML", "insertAdjacentHTML", "setHTML(", "document.write", "createContextualFragment", "setHTMLUnsafe", "parseHTMLUnsafe"];

/** Every use found, as "file:line: word". */
export function findHtmlSinks(dir) {
  const found = [];
  const visit = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (/\.(ts|tsx|js|jsx|mjs)$/.test(entry.name)) {
        readFileSync(path, "utf8")
          .split("\n")
          .forEach((line, index) => {
            for (const word of FORBIDDEN) {
              if (line.includes(word)) found.push(`${relative(dir, path)}:${index + 1}: ${word}`);
            }
          });
      }
    }
  };
  visit(dir);
  return found;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const dir = process.argv[2] ?? join(uiRoot, "src");
  const found = findHtmlSinks(dir);
  if (found.length) {
    for (const f of found) console.error(`plain text only: ${f}`);
    console.error("Render outside text as {text} (line breaks with white-space: pre-wrap), never as HTML.");
    process.exit(1);
  }
  console.log(`plain-text check: no HTML sinks under ${relative(process.cwd(), dir) || dir}`);
}
