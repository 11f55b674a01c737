// The act's preview of a 40-page act (400 blocks, 20 pictures; goal ≤ 150 ms): the first drawing
// of the page, and a new preview answered for changed options replacing the shown one.
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe } from "vitest";
import { photoUrl } from "../src/platform/photoUrl";
import type { ActDocument } from "../src/screens/report/document";
import { bigAct } from "../src/screens/report/testing";
import { ReportPreview } from "../src/screens/report/ReportPreview";

const SNAPSHOT = `data:image/jpeg;base64,${"A".repeat(200_000)}`;

const first = bigAct(1);
const second = bigAct(2);
const photoSrc = (name: string) => photoUrl("o20240307101500000001", "s20240307101600000002", name);
// Every drawing gets a page of its own; they are all taken down after the run, since leaving the
// act view (when the page is taken down) is no part of showing it.
let pages: Array<{ root: Root; host: HTMLElement }> = [];
let flip = false;

function mount(): Root {
  const host = window.document.createElement("div");
  window.document.body.appendChild(host);
  const root = createRoot(host);
  pages.push({ root, host });
  return root;
}

const draw = (root: Root, document: ActDocument) =>
  flushSync(() => root.render(createElement(ReportPreview, { document, mapSnapshot: SNAPSHOT, photoSrc })));

function unmountAll() {
  for (const { root, host } of pages) {
    flushSync(() => root.unmount());
    host.remove();
  }
  pages = [];
}

const pictures = first.blocks.filter((b) => b.kind === "picture" || b.kind === "picture_pair").length;

describe(`act preview, ${first.blocks.length} blocks, ${pictures} pictures`, () => {
  bench("first drawing of the page", () => draw(mount(), first), {
    iterations: 30,
    warmupIterations: 3,
    teardown: unmountAll,
  });

  bench(
    "a new preview replaces the shown one",
    () => {
      flip = !flip;
      draw(pages[0]!.root, flip ? second : first);
    },
    {
      iterations: 30,
      warmupIterations: 3,
      setup: () => draw(mount(), first),
      teardown: unmountAll,
    },
  );
});
