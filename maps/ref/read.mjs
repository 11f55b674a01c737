// Reads tiles of a PMTiles archive with the npm `pmtiles` reader, for comparison with ours.
//
//   node read.mjs ARCHIVE LIST          prints "z/x/y sha256" (or "z/x/y none") per listed tile
//   node read.mjs --time ARCHIVE LIST   reads every listed tile once to warm the caches, then
//                                       again timed, and prints tiles per second
//
// LIST holds one "z x y" a line. The archive is read through a file source with positional
// reads, as our reader does.
import { open } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { PMTiles } from "pmtiles";

class NodeFileSource {
  constructor(path, handle) {
    this.path = path;
    this.handle = handle;
  }
  getKey() {
    return this.path;
  }
  async getBytes(offset, length) {
    const buffer = Buffer.alloc(length);
    const { bytesRead } = await this.handle.read(buffer, 0, length, offset);
    return { data: buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + bytesRead) };
  }
}

const args = process.argv.slice(2);
const timed = args[0] === "--time";
if (timed) args.shift();
const [archivePath, listPath] = args;
const list = readFileSync(listPath, "utf8")
  .split("\n")
  .filter((line) => line.trim() !== "")
  .map((line) => line.trim().split(/\s+/).map(Number));

const handle = await open(archivePath, "r");
const archive = new PMTiles(new NodeFileSource(archivePath, handle));

if (timed) {
  for (const [z, x, y] of list) await archive.getZxy(z, x, y);
  const started = process.hrtime.bigint();
  let bytes = 0;
  for (const [z, x, y] of list) {
    const tile = await archive.getZxy(z, x, y);
    if (tile) bytes += tile.data.byteLength;
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`${list.length} tiles in ${seconds.toFixed(3)} s: ${(list.length / seconds).toFixed(0)} tiles/s, ${(bytes / seconds / 1e6).toFixed(1)} MB/s`);
} else {
  const lines = [];
  for (const [z, x, y] of list) {
    const tile = await archive.getZxy(z, x, y);
    const digest = tile ? createHash("sha256").update(new Uint8Array(tile.data)).digest("hex") : "none";
    lines.push(`${z}/${x}/${y} ${digest}`);
  }
  console.log(lines.join("\n"));
}
await handle.close();
