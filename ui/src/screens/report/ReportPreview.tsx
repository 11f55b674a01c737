// ReportPreview.tsx: the act as one page in the window, block by block in document order. Every
// text of the act (site names, the user's details, photo names) is drawn as plain text.
import { memo, useState, type CSSProperties, type ReactNode } from "react";
import type { ActDocument, ActImage, Align, Block, TextPair } from "./document";

export interface ReportPreviewProps {
  document: ActDocument;
  /** The held map snapshot (a data URL), or null. */
  mapSnapshot: string | null;
  /** A photo file name of the open survey to its address. */
  photoSrc: (fileName: string) => string;
}

// Classes rather than inline styles: an act holds thousands of elements, and each inline style
// costs the engine a declaration to parse where a class is one shared rule.
const MUTED = "text-[#5c7378]";
const RULE = "border-[#8c9ea3]";
const CELL = `border ${RULE} px-1 py-0.5 align-top text-left`;

const PAGE: CSSProperties = {
  width: 640,
  padding: "48px 40px 48px 72px",
  fontSize: 12,
  lineHeight: 1.3,
  color: "#1c292e",
  fontFamily: "'PT Sans', 'Segoe UI', Arial, sans-serif",
  boxSizing: "border-box",
  // Long unbroken names (a file name, a pasted code) break rather than push past the page.
  overflowWrap: "anywhere",
  whiteSpace: "pre-wrap",
};

const UNDERSCORES_12 = "_".repeat(12);
const UNDERSCORES_20 = "_".repeat(20);

// A line of underscores left for writing by hand is sized for the printed page; here it is cut
// at the page's edge rather than wrapped into a stub of a second line.
const HANDWRITING_LINE = /^_+$/;

const ALIGN: Record<Align, string> = {
  left: "text-left",
  center: "text-center",
  right: "text-right",
  justify: "text-justify",
};

type Resolve = (image: ActImage | undefined) => string;

export const ReportPreview = memo(function ReportPreview({ document, mapSnapshot, photoSrc }: ReportPreviewProps) {
  const resolve: Resolve = (image) => {
    if (!image) return "";
    if (image.source === "map") return mapSnapshot ?? "";
    return photoSrc(image.source);
  };
  const blocks = Array.isArray(document.blocks) ? document.blocks : [];
  return (
    <div className="mx-auto shrink-0 bg-white shadow-lg" style={PAGE} data-testid="act-page">
      {blocks.map((block, index) => (
        <BlockView key={index} block={block} resolve={resolve} />
      ))}
    </div>
  );
});

function BlockView({ block, resolve }: { block: Block; resolve: Resolve }): ReactNode {
  if (typeof block !== "object" || block === null) return null;
  switch (block.kind) {
    case "approval":
      return (
        <div className="ml-[55%]" data-kind="approval">
          {list(block.lines).map((line, i) => (
            <div key={i}>{line}</div>
          ))}
        </div>
      );
    case "title":
      return (
        <div className="text-center" data-kind="title">
          <div className="text-[15px] font-bold">{block.text}</div>
          {typeof block.subtitle === "string" && <div className="mx-8 text-[13px]">{block.subtitle}</div>}
        </div>
      );
    case "place_date":
      return (
        <div className="flex justify-between gap-4" data-kind="place_date">
          <span>{block.place ? block.place : `г. ${UNDERSCORES_12}`}</span>
          <span>{block.date}</span>
        </div>
      );
    case "heading":
      return (
        <div className="mt-4 mb-1 text-[13px] font-bold" data-kind="heading">
          {block.text}
        </div>
      );
    case "paragraph":
      return (
        <div
          className={`${ALIGN[block.align] ?? "text-left"} ${block.bold ? "font-bold" : ""} ${HANDWRITING_LINE.test(block.text) ? "overflow-hidden whitespace-nowrap" : ""}`}
          data-kind="paragraph"
        >
          {block.text}
        </div>
      );
    case "note":
      return (
        <div className={`text-[10.5px] ${MUTED} text-justify`} data-kind="note">
          {block.text}
        </div>
      );
    case "fields":
      // One grid for the whole list: two elements a row instead of three.
      return (
        <div className="grid grid-cols-[36%_minmax(0,1fr)]" data-kind="fields">
          {pairs(block.rows).map(([key, value], i) => [
            <div key={`k${i}`} className={MUTED}>
              {key}
            </div>,
            <div key={`v${i}`}>{value}</div>,
          ])}
        </div>
      );
    case "table":
      return <TableView headers={list(block.headers)} rows={list(block.rows)} widths={list(block.widths)} />;
    case "picture":
      return <PictureView image={block.image} caption={block.caption} widthFrac={block.width_frac} resolve={resolve} />;
    case "picture_pair":
      return <PicturePairView left={block.left} right={block.right} resolve={resolve} />;
    case "signatures":
      return (
        <div className="mt-6" data-kind="signatures">
          {pairs(block.rows).map(([role, name], i) => (
            <div key={i} className={`flex items-end ${i === 0 ? "" : "mt-5"}`}>
              <div className="w-[45%] shrink-0">{role}</div>
              <div className={`relative top-3 mr-2 w-[25%] shrink-0 border-b ${RULE} text-center text-[9px] ${MUTED}`}>
                подпись
              </div>
              <div className="min-w-0 flex-1">{name ? name : UNDERSCORES_20}</div>
            </div>
          ))}
        </div>
      );
    case "page_break":
      return <hr className={`my-6 border-0 border-t border-dashed ${RULE}`} data-kind="page_break" />;
    default:
      // A kind this page does not know (a newer act builder): left out rather than guessed at.
      return null;
  }
}

function TableView({ headers, rows, widths }: { headers: string[]; rows: unknown[]; widths: unknown[] }) {
  return (
    <table className="w-full table-fixed border-collapse text-[10.5px]" data-kind="table">
      <thead>
        <tr>
          {headers.map((header, i) => {
            const fraction = widths[i];
            return (
              <th
                key={i}
                className={`${CELL} bg-[#e9f0f2] font-bold`}
                style={typeof fraction === "number" ? { width: `${fraction * 100}%` } : undefined}
              >
                {header}
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, r) => (
          <tr key={r}>
            {list(row as string[]).map((text, c) => (
              <td key={c} className={CELL}>
                {text}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PictureView({
  image,
  caption,
  widthFrac,
  resolve,
}: {
  image: ActImage;
  caption: string;
  widthFrac: number;
  resolve: Resolve;
}) {
  const src = resolve(image);
  const width = `${(typeof widthFrac === "number" && widthFrac > 0 ? Math.min(widthFrac, 1) : 1) * 100}%`;
  return (
    <figure className="my-2 text-center" data-kind="picture">
      {src ? (
        <ActPicture key={src} src={src} className="mx-auto block max-h-[420px] object-contain" width={width} />
      ) : (
        <Placeholder text="схема" className="mx-auto" width={width} />
      )}
      <figcaption className={`mt-1 text-[10.5px] ${MUTED}`}>{caption}</figcaption>
    </figure>
  );
}

function PicturePairView({
  left,
  right,
  resolve,
}: {
  left: [ActImage, string];
  right: [ActImage, string] | null;
  resolve: Resolve;
}) {
  const column = (pair: [ActImage, string] | null | undefined) => {
    if (!Array.isArray(pair)) return <div className="min-w-0 flex-1" />;
    const src = resolve(pair[0]);
    return (
      <figure className="m-0 min-w-0 flex-1 text-center">
        <ActPicture key={src} src={src} className="block w-full" />
        <figcaption className={`mt-1 text-[10px] ${MUTED}`}>{pair[1]}</figcaption>
      </figure>
    );
  };
  return (
    <div className="my-2 flex gap-3" data-kind="picture_pair">
      {column(left)}
      {column(right)}
    </div>
  );
}

/**
 * One picture of the act. A photo whose file is gone or unreadable shows a box instead of the
 * browser's broken-image mark; an empty address draws an image with no source.
 */
function ActPicture({ src, className, width }: { src: string; className: string; width?: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <Placeholder text="снимок не загрузился" className={className} width={width} />;
  return (
    <img
      src={src === "" ? undefined : src}
      alt=""
      className={className}
      style={width === undefined ? undefined : { width }}
      onError={() => setFailed(true)}
    />
  );
}

function Placeholder({ text, className = "", width }: { text: string; className?: string; width?: string }) {
  return (
    <div
      className={`${className} flex h-40 items-center justify-center bg-[#f1f5f6] ${MUTED}`}
      style={width === undefined ? undefined : { width }}
    >
      {text}
    </div>
  );
}

function list<T>(value: T[] | undefined | null): T[] {
  return Array.isArray(value) ? value : [];
}

function pairs(value: TextPair[] | undefined | null): TextPair[] {
  return list(value).filter((pair): pair is TextPair => Array.isArray(pair));
}
