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

const INK = "#1c292e";
const MUTED = "#5c7378";
const RULE = "#8c9ea3";
const HEADER_BG = "#e9f0f2";
const LIGHT_BG = "#f1f5f6";
const PAGE_FONT = "'PT Sans', 'Segoe UI', Arial, sans-serif";

const PAGE: CSSProperties = {
  width: 640,
  padding: "48px 40px 48px 72px",
  fontSize: 12,
  lineHeight: 1.3,
  color: INK,
  fontFamily: PAGE_FONT,
  boxSizing: "border-box",
  // Long unbroken names (a file name, a pasted code) break rather than push past the page.
  overflowWrap: "anywhere",
  whiteSpace: "pre-wrap",
};

const UNDERSCORES_12 = "_".repeat(12);
const UNDERSCORES_20 = "_".repeat(20);

type Resolve = (image: ActImage | undefined) => string;

export const ReportPreview = memo(function ReportPreview({ document, mapSnapshot, photoSrc }: ReportPreviewProps) {
  const resolve: Resolve = (image) => {
    if (!image) return "";
    if (image.source === "map") return mapSnapshot ?? "";
    return photoSrc(image.source);
  };
  const blocks = Array.isArray(document.blocks) ? document.blocks : [];
  return (
    <div className="mx-auto bg-white shadow-lg" style={PAGE} data-testid="act-page">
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
        <div style={{ marginLeft: "55%" }} data-kind="approval">
          {list(block.lines).map((line, i) => (
            <div key={i}>{line}</div>
          ))}
        </div>
      );
    case "title":
      return (
        <div style={{ textAlign: "center" }} data-kind="title">
          <div style={{ fontWeight: 700, fontSize: 15 }}>{block.text}</div>
          {typeof block.subtitle === "string" && (
            <div style={{ fontSize: 13, margin: "0 32px" }}>{block.subtitle}</div>
          )}
        </div>
      );
    case "place_date":
      return (
        <div style={{ display: "flex", justifyContent: "space-between", gap: 16 }} data-kind="place_date">
          <span>{block.place ? block.place : `г. ${UNDERSCORES_12}`}</span>
          <span>{block.date}</span>
        </div>
      );
    case "heading":
      return (
        <div style={{ fontWeight: 700, fontSize: 13, marginTop: 16, marginBottom: 4 }} data-kind="heading">
          {block.text}
        </div>
      );
    case "paragraph":
      return (
        <div style={{ textAlign: alignOf(block.align), fontWeight: block.bold ? 700 : 400 }} data-kind="paragraph">
          {block.text}
        </div>
      );
    case "note":
      return (
        <div style={{ fontSize: 10.5, color: MUTED, textAlign: "justify" }} data-kind="note">
          {block.text}
        </div>
      );
    case "fields":
      return (
        <div data-kind="fields">
          {pairs(block.rows).map(([key, value], i) => (
            <div key={i} style={{ display: "flex" }}>
              <div style={{ width: "36%", flexShrink: 0, color: MUTED }}>{key}</div>
              <div style={{ minWidth: 0, flex: 1 }}>{value}</div>
            </div>
          ))}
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
        <div style={{ marginTop: 24 }} data-kind="signatures">
          {pairs(block.rows).map(([role, name], i) => (
            <div key={i} style={{ display: "flex", alignItems: "flex-end", marginTop: i === 0 ? 0 : 20 }}>
              <div style={{ width: "45%", flexShrink: 0 }}>{role}</div>
              <div
                style={{
                  width: "25%",
                  flexShrink: 0,
                  position: "relative",
                  top: 12,
                  borderBottom: `1px solid ${RULE}`,
                  textAlign: "center",
                  fontSize: 9,
                  color: MUTED,
                  marginRight: 8,
                }}
              >
                подпись
              </div>
              <div style={{ minWidth: 0, flex: 1 }}>{name ? name : UNDERSCORES_20}</div>
            </div>
          ))}
        </div>
      );
    case "page_break":
      return <hr style={{ border: 0, borderTop: `1px dashed ${RULE}`, margin: "24px 0" }} data-kind="page_break" />;
    default:
      // A kind this page does not know (a newer act builder): left out rather than guessed at.
      return null;
  }
}

function TableView({ headers, rows, widths }: { headers: string[]; rows: unknown[]; widths: unknown[] }) {
  const cell: CSSProperties = { border: `1px solid ${RULE}`, padding: "2px 4px", verticalAlign: "top", textAlign: "left" };
  return (
    <table style={{ width: "100%", borderCollapse: "collapse", fontSize: 10.5, tableLayout: "fixed" }} data-kind="table">
      <thead>
        <tr>
          {headers.map((header, i) => {
            const fraction = widths[i];
            return (
              <th
                key={i}
                style={{
                  ...cell,
                  background: HEADER_BG,
                  fontWeight: 700,
                  width: typeof fraction === "number" ? `${fraction * 100}%` : undefined,
                }}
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
              <td key={c} style={cell}>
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
    <figure style={{ margin: "8px 0", textAlign: "center" }} data-kind="picture">
      {src ? (
        <ActPicture
          key={src}
          src={src}
          style={{ display: "block", margin: "0 auto", width, maxHeight: 420, objectFit: "contain" }}
        />
      ) : (
        <Placeholder text="схема" style={{ width, margin: "0 auto" }} />
      )}
      <figcaption style={{ fontSize: 10.5, color: MUTED, marginTop: 4 }}>{caption}</figcaption>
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
    if (!Array.isArray(pair)) return <div style={{ flex: 1, minWidth: 0 }} />;
    const src = resolve(pair[0]);
    return (
      <figure style={{ flex: 1, minWidth: 0, margin: 0, textAlign: "center" }}>
        <ActPicture key={src} src={src} style={{ display: "block", width: "100%" }} />
        <figcaption style={{ fontSize: 10, color: MUTED, marginTop: 4 }}>{pair[1]}</figcaption>
      </figure>
    );
  };
  return (
    <div style={{ display: "flex", gap: 12, margin: "8px 0" }} data-kind="picture_pair">
      {column(left)}
      {column(right)}
    </div>
  );
}

/**
 * One picture of the act. A photo whose file is gone or unreadable shows a box instead of the
 * browser's broken-image mark; an empty address draws an image with no source.
 */
function ActPicture({ src, style }: { src: string; style: CSSProperties }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <Placeholder text="снимок не загрузился" style={style} />;
  return <img src={src === "" ? undefined : src} alt="" style={style} onError={() => setFailed(true)} />;
}

function Placeholder({ text, style }: { text: string; style?: CSSProperties }) {
  return (
    <div
      style={{
        ...style,
        height: 160,
        background: LIGHT_BG,
        color: MUTED,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        objectFit: undefined,
        maxHeight: undefined,
      }}
    >
      {text}
    </div>
  );
}

function alignOf(align: Align): CSSProperties["textAlign"] {
  return align === "center" || align === "right" || align === "justify" ? align : "left";
}

function list<T>(value: T[] | undefined | null): T[] {
  return Array.isArray(value) ? value : [];
}

function pairs(value: TextPair[] | undefined | null): TextPair[] {
  return list(value).filter((pair): pair is TextPair => Array.isArray(pair));
}
