// make-sprite.mjs: writes the map's icon sprite, ui/public/map/sprites/light.{png,json} and
// light@2x.{png,json}, and the licence of its icons, LICENSE-tangrams-icons.md.
//
// Every icon the base style can ask for (its `icon-image` expressions, bounded by their layers'
// filters) gets a picture: point-of-interest kinds from Mapbox Maki (CC0), coloured from the
// light flavour's palette with a white halo; the one-way arrow, the town spot, the capital and
// the road shields are simple shapes drawn here. A style icon without a picture stops the tool.
//
//   node make-sprite.mjs            (from ui/tools)
import { Resvg } from "@resvg/resvg-js";
import { namedFlavor } from "@protomaps/basemaps";
import potpack from "potpack";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fail } from "./basemap/debian.mjs";
import { overviewLayers, reachableIcons } from "./basemap/style.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = join(here, "..", "public", "map", "sprites");
const require = createRequire(import.meta.url);
const makiDir = join(dirname(require.resolve("@mapbox/maki/package.json")), "icons");
const makiVersion = JSON.parse(readFileSync(join(makiDir, "..", "package.json"), "utf8")).version;
const flavor = namedFlavor("light");
const c = flavor.pois;

// Point-of-interest kind → Maki icon and colour.
const MAKI = {
  aerodrome: ["airport", c.slategray],
  animal: ["veterinary", c.green],
  artwork: ["art-gallery", c.red],
  attraction: ["attraction", c.red],
  bar: ["bar", c.tangerine],
  beach: ["beach", c.blue],
  beauty: ["hairdresser", c.pink],
  bench: ["picnic-site", c.slategray],
  books: ["library", c.pink],
  building: ["building", c.slategray],
  bus_stop: ["bus", c.slategray],
  cafe: ["cafe", c.tangerine],
  clothes: ["clothing-store", c.pink],
  convenience: ["convenience", c.pink],
  drinking_water: ["drinking-water", c.blue],
  electronics: ["mobile-phone", c.pink],
  fast_food: ["fast-food", c.tangerine],
  ferry_terminal: ["ferry", c.blue],
  forest: ["park-alt1", c.green],
  garden: ["garden", c.green],
  library: ["library", c.lapis],
  marina: ["harbor", c.blue],
  museum: ["museum", c.red],
  park: ["park", c.green],
  peak: ["mountain", c.green],
  post_office: ["post", c.slategray],
  restaurant: ["restaurant", c.tangerine],
  school: ["school", c.lapis],
  stadium: ["stadium", c.slategray],
  supermarket: ["grocery", c.pink],
  theatre: ["theatre", c.red],
  toilets: ["toilet", c.slategray],
  townhall: ["town-hall", c.slategray],
  train_station: ["rail", c.slategray],
  university: ["college", c.lapis],
  zoo: ["zoo", c.green],
};

function makiIcon(name, colour) {
  const text = readFileSync(join(makiDir, `${name}.svg`), "utf8");
  const inner = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(text)?.[1];
  if (!inner) fail(`Maki icon ${name} has no SVG body`);
  // 15-unit icon, 1 unit of halo around it.
  return {
    width: 17,
    height: 17,
    body: `<g transform="translate(1 1)" fill="${colour}" stroke="#ffffff" stroke-width="2" stroke-linejoin="round" paint-order="stroke">${inner}</g>`,
  };
}

const ink = flavor.city_label ?? "#5c5c5c";

// Shapes drawn here. The arrow points up: the style turns it 90° onto the road's direction.
const OWN = {
  arrow: { width: 9, height: 9, body: `<path d="M4.5 0.5 L8.5 5 L5.75 5 L5.75 8.5 L3.25 8.5 L3.25 5 L0.5 5 Z" fill="#a8a8a8"/>` },
  townspot: { width: 11, height: 11, body: `<circle cx="5.5" cy="5.5" r="3.5" fill="${ink}" stroke="#ffffff" stroke-width="1.5"/>` },
  capital: {
    width: 15,
    height: 15,
    body: `<circle cx="7.5" cy="7.5" r="5.5" fill="#ffffff" stroke="${ink}" stroke-width="1.6"/><circle cx="7.5" cy="7.5" r="2.6" fill="${ink}"/>`,
  },
};

// Shields: the style writes the road's number (1–5 characters, 8 px Medium) over them.
function shield(kind, chars) {
  const width = 9 + 5 * chars;
  const height = 15;
  if (kind === "US:I") {
    const w = width - 1;
    const path = `M0.5 2.5 Q${w / 2 + 0.5} 0 ${w + 0.5} 2.5 L${w + 0.5} 8 Q${w + 0.5} 12.5 ${w / 2 + 0.5} 14.5 Q0.5 12.5 0.5 8 Z`;
    return { width, height, body: `<path d="${path}" fill="#ffffff" stroke="#3c6fb4" stroke-width="1.2"/>` };
  }
  const stroke = kind === "NL:S-road" ? "#d9902f" : "#c2b9bd";
  return { width, height, body: `<rect x="0.5" y="1.5" width="${width - 1}" height="${height - 3}" rx="2.5" fill="#ffffff" stroke="${stroke}" stroke-width="1"/>` };
}

function picture(name) {
  if (MAKI[name]) return makiIcon(...MAKI[name]);
  if (OWN[name]) return OWN[name];
  const m = /^(US:I|NL:S-road|generic_shield)-(\d)char$/.exec(name);
  if (m) return shield(m[1], Number(m[2]));
  return null;
}

function sheet(icons, W, H, ratio) {
  const parts = icons.map(
    (i) => `<svg x="${i.x + 1}" y="${i.y + 1}" width="${i.width}" height="${i.height}" viewBox="0 0 ${i.width} ${i.height}">${i.body}</svg>`,
  );
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${parts.join("")}</svg>`;
  return new Resvg(svg, { fitTo: { mode: "zoom", value: ratio }, font: { loadSystemFonts: false } }).render().asPng();
}

function licence(names) {
  const maki = names.filter((n) => MAKI[n]);
  const own = names.filter((n) => !MAKI[n]);
  const makiLicence = readFileSync(join(makiDir, "..", "LICENSE.txt"), "utf8").trim();
  return [
    "# Map sprite icons",
    "",
    `The map's icon sprite (\`light.png\`, \`light@2x.png\` and their indexes) holds ${names.length} icons.`,
    "",
    `## Mapbox Maki ${makiVersion} (CC0 1.0 Universal)`,
    "",
    `${maki.length} icons are Maki icons, recoloured and given a white halo. Each sprite name below is`,
    "followed by the Maki icon drawn for it:",
    "",
    ...maki.map((n) => `- \`${n}\`: Maki \`${MAKI[n][0]}\``),
    "",
    "Maki is dedicated to the public domain by its authors under CC0 1.0 Universal:",
    "",
    "```text",
    makiLicence,
    "```",
    "",
    "## Shapes drawn for Corvanti Olvix",
    "",
    `${own.length} icons are simple shapes drawn for this program by its sprite tool (a one-way arrow, the`,
    "town spot, the capital mark and the road shields); they are part of the program and carry its",
    "licence:",
    "",
    ...own.map((n) => `- \`${n}\``),
    "",
  ].join("\n");
}

function main() {
  const started = Date.now();
  const names = reachableIcons(overviewLayers());
  const icons = [];
  for (const name of names) {
    const p = picture(name);
    if (!p) fail(`the style names the icon ${name}, which has no picture`);
    icons.push({ name, ...p, w: p.width + 2, h: p.height + 2 }); // 1 px apart, so no icon bleeds into another
  }
  const { w: W, h: H } = potpack(icons);
  rmSync(outDir, { recursive: true, force: true });
  mkdirSync(outDir, { recursive: true });
  let total = 0;
  for (const ratio of [1, 2]) {
    const index = {};
    for (const i of [...icons].sort((a, b) => (a.name < b.name ? -1 : 1))) {
      index[i.name] = { x: (i.x + 1) * ratio, y: (i.y + 1) * ratio, width: i.width * ratio, height: i.height * ratio, pixelRatio: ratio };
    }
    const suffix = ratio === 1 ? "" : `@${ratio}x`;
    const png = sheet(icons, W, H, ratio);
    // One icon a line: compact, yet a change shows as a readable diff.
    const json = `{\n${Object.entries(index).map(([k, v]) => `${JSON.stringify(k)}:${JSON.stringify(v)}`).join(",\n")}\n}\n`;
    writeFileSync(join(outDir, `light${suffix}.png`), png);
    writeFileSync(join(outDir, `light${suffix}.json`), json);
    total += png.length + json.length;
    console.log(`light${suffix}: ${W * ratio}×${H * ratio} px, ${png.length} + ${json.length} bytes`);
  }
  writeFileSync(join(outDir, "LICENSE-tangrams-icons.md"), licence(names));
  console.log(`${names.length} icons, ${total} bytes, ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

main();
