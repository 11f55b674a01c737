// MapToolbar.tsx: the controls over the map's top left: the flight filter (with several flights),
// the points or heat switch and the check boxes of invalid readings and photo places.
import { FLIGHT_PALETTE, flightColour } from "../../map/features";
import type { FlightView } from "../../records";
import { flightLabel } from "./derive";
import { setMapFlight, useScreen, type ScreenStore } from "./screenStore";

/** The look of the screen's small selectors (the chart's flight selector too). */
export const SELECT_CLASS =
  "rounded-md border border-ink-line bg-white px-2 py-1 text-xs text-ink focus:border-brand-accent focus:outline-none";

const MODES = [
  ["points", "Точки"],
  ["heat", "Тепловая карта"],
] as const;

export function MapToolbar({ screen, flights, tz }: { screen: ScreenStore; flights: readonly FlightView[]; tz: number }) {
  const mode = useScreen(screen, (s) => s.mode);
  const showInvalid = useScreen(screen, (s) => s.showInvalid);
  const showPhotos = useScreen(screen, (s) => s.showPhotos);
  const mapFlight = useScreen(screen, (s) => s.mapFlight);
  return (
    <div className="absolute left-3 right-16 top-3 z-10 flex flex-wrap items-center gap-2">
      {flights.length > 1 && (
        <div className="flex items-center gap-1.5 rounded-md bg-white/95 px-2 py-1 shadow-sm">
          <span
            className="inline-block h-3 w-5 rounded-sm"
            data-testid="flight-swatch"
            style={{
              background:
                mapFlight === null
                  ? `linear-gradient(to right, ${flights.map((_, i) => flightColour(i)).join(", ")})`
                  : FLIGHT_PALETTE[0],
            }}
          />
          <select
            className={`${SELECT_CLASS} max-w-[260px]`}
            title="Какой полёт показать на карте"
            value={mapFlight === null ? "all" : String(mapFlight)}
            onChange={(event) => setMapFlight(screen, event.target.value === "all" ? null : Number(event.target.value))}
          >
            {flights.map((f, i) => (
              <option key={i} value={String(i)}>
                Полёт {flightLabel(f, i, tz)}
              </option>
            ))}
            <option value="all">Все полёты ({flights.length})</option>
          </select>
        </div>
      )}
      <div className="flex overflow-hidden rounded-md bg-white/95 text-xs shadow-sm">
        {MODES.map(([value, label]) => (
          <button
            key={value}
            type="button"
            aria-pressed={mode === value}
            onClick={() => screen.set({ mode: value })}
            className={`px-2.5 py-1 ${mode === value ? "bg-brand font-semibold text-white shadow" : "text-ink hover:bg-ink-bg"}`}
          >
            {label}
          </button>
        ))}
      </div>
      <label className="flex items-center gap-1 rounded-md bg-white/95 px-2 py-1 text-xs text-ink shadow-sm">
        <input type="checkbox" checked={showInvalid} onChange={(e) => screen.set({ showInvalid: e.target.checked })} />
        недостоверные
      </label>
      <label className="flex items-center gap-1 rounded-md bg-white/95 px-2 py-1 text-xs text-ink shadow-sm">
        <input type="checkbox" checked={showPhotos} onChange={(e) => screen.set({ showPhotos: e.target.checked })} />
        места снимков
      </label>
    </div>
  );
}
