// plainNotices.ts: the notices file (Markdown, as the notices generator writes it) as plain text
// to read: headings without their "#", list items with a bullet, links as "text (address)",
// code and bold without their marks, the lines of a paragraph joined (the box wraps them to its
// width), and the code blocks' fences gone while their lines stay as they are. The result is
// shown as text, never as markup.

const FENCE = /^\s*(```|~~~)/;
const HEADING = /^\s{0,3}#{1,6}\s+(.*?)(?:\s+#+)?\s*$/;
const BULLET = /^(\s*)[-*+]\s+(.*)$/;
const QUOTE = /^\s{0,3}>\s?(.*)$/;
// A line that goes on the paragraph above: it starts with a letter or a sign of running text,
// not with blanks (indented lines keep their own place), a list number or a bullet.
const CONTINUES = /^(?![-*+]\s|\d+[.)]\s|\(\w{1,3}\)\s)[^\s]/;

function inline(line: string): string {
  return (
    line
      // [text](address) and <https://address>
      .replace(/\[([^\]\n]+)\]\(([^)\s]+)\)/g, (_all, text: string, href: string) => (text === href ? href : `${text} (${href})`))
      .replace(/<(https?:\/\/[^>\s]+)>/g, "$1")
      // `code` and **bold** / __bold__ lose their marks; a lone * or _ (licence texts hold them) stays
      .replace(/`([^`\n]+)`/g, "$1")
      .replace(/\*\*([^*\n]+)\*\*/g, "$1")
      .replace(/__([^_\n]+)__/g, "$1")
      // an escaped sign stands for itself
      .replace(/\\([\\`*_{}[\]()#+\-.!>])/g, "$1")
  );
}

/** The notices as plain text; blank lines keep their place. */
export function plainNotices(markdown: string): string {
  const out: string[] = [];
  let inCode = false;
  // The last line pushed is running text that a following line may go on.
  let prose = false;
  for (const line of markdown.replace(/\r\n?/g, "\n").split("\n")) {
    if (FENCE.test(line)) {
      inCode = !inCode;
      prose = false;
      continue;
    }
    if (inCode) {
      out.push(line);
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      out.push(inline(heading[1]!));
      prose = false;
      continue;
    }
    const bullet = BULLET.exec(line);
    if (bullet) {
      // A list item takes its wrapped lines too.
      out.push(`${bullet[1]}• ${inline(bullet[2]!)}`);
      prose = true;
      continue;
    }
    const quote = QUOTE.exec(line);
    const text = inline(quote ? quote[1]! : line);
    if (prose && text !== "" && CONTINUES.test(text)) out[out.length - 1] += ` ${text}`;
    else out.push(text);
    prose = text !== "";
    continue;
  }
  return out.join("\n");
}
