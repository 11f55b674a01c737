// 200 000 formatPpm calls, the labels of a large survey's readings: the formatter is made once
// per decimals count, so the cost is Intl's formatting alone.
import { bench, describe } from "vitest";
import { formatDistance, formatPpm } from "../src/format";

const values = Float64Array.from({ length: 200_000 }, (_, i) => (i * 7.31) % 25_000);

describe("formatting", () => {
  bench(
    "formatPpm × 200 000",
    () => {
      let length = 0;
      for (let i = 0; i < values.length; ++i) length += formatPpm(values[i]).length;
      if (length === 0) throw new Error("nothing formatted");
    },
    { iterations: 10, warmupIterations: 2 },
  );

  bench(
    "formatDistance × 200 000",
    () => {
      let length = 0;
      for (let i = 0; i < values.length; ++i) length += formatDistance(values[i]!).length;
      if (length === 0) throw new Error("nothing formatted");
    },
    { iterations: 10, warmupIterations: 2 },
  );
});
