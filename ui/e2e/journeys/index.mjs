// The journeys in the order a field engineer meets them. `pending` holds the reason a journey
// is expected to fail for now (a screen it needs is not in the page yet); null when it must pass.
import { agreement } from "./agreement.mjs";
import { importCard } from "./import.mjs";
import { site } from "./site.mjs";

export const journeys = [
  { name: "agreement", pending: null, run: agreement },
  { name: "site", pending: null, run: site },
  { name: "import", pending: null, run: importCard },
];
