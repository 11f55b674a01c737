// helpers.mjs: what the checks share: paths of the committed files, a reader of the committed
// archive through npm pmtiles, and a small Mapbox Vector Tile decoder (layers, features,
// geometry types, properties), enough to run the style's filters over real tiles.
import { PMTiles } from "pmtiles";
import { PbfReader } from "pbf";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
export const TOOLS = resolve(here, "..");
export const PUBLIC_MAP = resolve(TOOLS, "..", "public", "map");
export const OVERVIEW = resolve(TOOLS, "..", "..", "app", "resources", "maps", "overview.pmtiles");
export const FIXTURES = join(here, "fixtures");
export const OVERVIEW_TILES = join(here, "overview-tiles.tsv");

function toArrayBuffer(b) {
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
}

/** npm pmtiles over the bytes in memory, inflating with zlib. */
export function openArchive(bytes) {
  const source = {
    getKey: () => "archive",
    getBytes: async (offset, length) => ({ data: toArrayBuffer(bytes.subarray(offset, offset + length)) }),
  };
  return new PMTiles(source, undefined, async (buf, compression) => (compression === 2 ? toArrayBuffer(gunzipSync(Buffer.from(buf))) : buf));
}

export function readArchive(path) {
  return openArchive(readFileSync(path));
}

function readValue(pbf) {
  let value = null;
  const end = pbf.readVarint() + pbf.pos;
  while (pbf.pos < end) {
    const tag = pbf.readVarint() >> 3;
    if (tag === 1) value = pbf.readString();
    else if (tag === 2) value = pbf.readFloat();
    else if (tag === 3) value = pbf.readDouble();
    else if (tag === 4) value = pbf.readVarint(true);
    else if (tag === 5) value = pbf.readVarint();
    else if (tag === 6) value = pbf.readSVarint();
    else if (tag === 7) value = pbf.readBoolean();
  }
  return value;
}

/** {layerName: [{type, properties}]} of one decompressed vector tile. */
export function decodeTile(bytes) {
  const layers = {};
  const pbf = new PbfReader(bytes);
  pbf.readFields((tag) => {
    if (tag !== 3) return;
    const layer = { name: "", keys: [], values: [], raw: [] };
    pbf.readMessage((t) => {
      if (t === 1) layer.name = pbf.readString();
      else if (t === 3) layer.keys.push(pbf.readString());
      else if (t === 4) layer.values.push(readValue(pbf));
      else if (t === 2) {
        const f = { type: 0, tags: [] };
        pbf.readMessage((ft) => {
          if (ft === 2) f.tags = pbf.readPackedVarint();
          else if (ft === 3) f.type = pbf.readVarint();
        }, f);
        layer.raw.push(f);
      }
    }, layer);
    layers[layer.name] = layer.raw.map((f) => {
      const properties = {};
      for (let i = 0; i + 1 < f.tags.length; i += 2) properties[layer.keys[f.tags[i]]] = layer.values[f.tags[i + 1]];
      return { type: f.type, properties };
    });
  });
  return layers;
}
