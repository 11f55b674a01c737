// The journeys in the order a field engineer meets them. `pending` holds the reason a journey
// is expected to fail for now (a fault it meets, noted in the report); null when it must pass.
import { act } from "./act.mjs";
import { agreement } from "./agreement.mjs";
import { analysis } from "./analysis.mjs";
import { dates } from "./dates.mjs";
import { dialogs } from "./dialogs.mjs";
import { importCard } from "./import.mjs";
import { region } from "./region.mjs";
import { route } from "./route.mjs";
import { settings } from "./settings.mjs";
import { site } from "./site.mjs";

export const journeys = [
  { name: "agreement", pending: null, run: agreement },
  { name: "site", pending: null, run: site },
  { name: "dates", pending: null, run: dates },
  { name: "dialogs", pending: null, run: dialogs },
  { name: "import", pending: null, run: importCard },
  { name: "analysis", pending: null, run: analysis },
  { name: "route", pending: null, run: route },
  { name: "act", pending: null, run: act },
  { name: "region", pending: null, run: region },
  { name: "settings", pending: null, run: settings },
];
