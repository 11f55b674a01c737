// ConcentrationChart.tsx: one flight's readings over time on a logarithmic scale, with zoom about
// the pointer, pan by drag and selection by click. The dots are drawn once per (flight, window,
// levels, width) as one path per style class; the cursor and the readout sit in their own layer,
// so a hover redraws a line and a line of text.
import { memo, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { formatClock, LEVEL_COLOURS } from "../format";
import type { FlightView, Levels, Point } from "../records";
import {
  buildDots,
  CHART_HEIGHT,
  CHART_MARGINS,
  clampWindow,
  drawable,
  flightSpan,
  nearestIndex,
  plotWidth,
  readoutLeft,
  readoutText,
  scaleG,
  tickLabel,
  ticks,
  xOf,
  yOf,
  zoomWindow,
  type TimeWindow,
} from "./chartMath";

export interface ConcentrationChartProps {
  flight: FlightView;
  levels: Levels;
  /** Display offset in minutes. */
  tz: number;
  selectedIndex: number | null;
  onSelect: (index: number) => void;
  width: number;
}

const MUTED = "#74A0A9";
const GRID = "#E4ECEE";
const CURSOR = "#0C425A";
const DRAG_PX = 3;
const LABEL_FRACTIONS = [0, 0.25, 0.5, 0.75, 1] as const;
const LABEL_ANCHORS = ["start", "middle", "middle", "middle", "end"] as const;

interface Drag {
  x: number;
  window: TimeWindow;
  moved: boolean;
}

const Dots = memo(function Dots({
  points,
  levels,
  window,
  W,
  G,
}: {
  points: readonly Point[];
  levels: Levels;
  window: TimeWindow;
  W: number;
  G: number;
}) {
  const classes = useMemo(() => buildDots(points, levels, window, W, G), [points, levels, window, W, G]);
  return (
    <>
      {classes.map((c) => (
        <path key={c.key} data-class={c.key} d={c.d} fill={c.fill} fillOpacity={c.opacity} />
      ))}
    </>
  );
});

let clipCounter = 0;

export function ConcentrationChart({ flight, levels, tz, selectedIndex, onSelect, width }: ConcentrationChartProps) {
  const points = flight.points;
  const span = useMemo(() => flightSpan(points), [points]);
  // The zoomed window belongs to the flight it was made on: another flight starts whole.
  const [zoom, setZoomState] = useState<{ stored: string; window: TimeWindow } | null>(null);
  const zoomed = zoom && zoom.stored === flight.stored ? zoom.window : null;
  const setZoom = (window: TimeWindow | null) => setZoomState(window ? { stored: flight.stored, window } : null);
  const [hover, setHover] = useState<number | null>(null);
  const drag = useRef<Drag | null>(null);
  const svg = useRef<SVGSVGElement>(null);
  const [clipId] = useState(() => `chart-clip-${++clipCounter}`);

  const window: TimeWindow = zoomed ?? span;
  const W = plotWidth(width);
  const stableLevels = useMemo(() => ({ elevated: levels.elevated, high: levels.high }), [levels.elevated, levels.high]);
  const G = useMemo(() => scaleG(points, stableLevels), [points, stableLevels]);
  const stableWindow = useMemo<TimeWindow>(() => [window[0], window[1]], [window[0], window[1]]);

  const timeAt = (clientX: number): number => {
    const left = svg.current?.getBoundingClientRect().left ?? 0;
    return window[0] + ((clientX - left - CHART_MARGINS.left) / W) * (window[1] - window[0]);
  };
  const nearestAt = (clientX: number): number | null => (svg.current ? nearestIndex(points, timeAt(clientX)) : null);

  // The latest values for the wheel handler, which is attached once.
  const latest = useRef({ window, span, zoomed, timeAt, setZoom });
  latest.current = { window, span, zoomed, timeAt, setZoom };

  useEffect(() => {
    const element = svg.current;
    if (!element) return;
    // React attaches wheel listeners as passive; this one must stop the page from scrolling.
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const now = latest.current;
      const factor = event.deltaY > 0 ? 1.25 : 0.8;
      now.setZoom(zoomWindow(now.window, now.span, factor, now.timeAt(event.clientX)));
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  // A reading selected elsewhere outside the zoomed window: recentre on it, keeping the length.
  useEffect(() => {
    if (selectedIndex === null || !zoomed) return;
    const reading = points[selectedIndex];
    if (!reading || (reading.t >= zoomed[0] && reading.t <= zoomed[1])) return;
    const len = zoomed[1] - zoomed[0];
    setZoom(clampWindow(reading.t - len / 2, reading.t + len / 2, span));
  }, [selectedIndex]);

  const onMouseDown = (event: MouseEvent) => {
    drag.current = { x: event.clientX, window, moved: false };
  };
  const onMouseMove = (event: MouseEvent) => {
    const d = drag.current;
    if (d && zoomed && Math.abs(event.clientX - d.x) > DRAG_PX) {
      d.moved = true;
      const length = d.window[1] - d.window[0];
      const shift = ((event.clientX - d.x) / W) * length;
      setZoom(clampWindow(d.window[0] - shift, d.window[1] - shift, span));
      setHover(null);
      return;
    }
    setHover(nearestAt(event.clientX));
  };
  const onMouseUp = () => {
    // The click that follows this release still reads the record; it goes right after.
    setTimeout(() => {
      drag.current = null;
    }, 0);
  };
  const onClick = (event: MouseEvent) => {
    if (drag.current?.moved) return;
    const index = nearestAt(event.clientX);
    if (index !== null) onSelect(index);
  };
  const onLeave = () => {
    drag.current = null;
    setHover(null);
  };

  const cursorIndex = hover ?? selectedIndex;
  const cursor = cursorIndex !== null ? points[cursorIndex] : undefined;
  const cursorShown = cursor !== undefined && cursor.t >= window[0] && cursor.t <= window[1];
  const cursorX = cursorShown ? xOf(cursor.t, window, W) : 0;
  const right = width - CHART_MARGINS.right;
  const scaleOk = drawable(G);

  return (
    <div className="relative select-none" style={{ width, height: CHART_HEIGHT }}>
      <svg
        ref={svg}
        width={width}
        height={CHART_HEIGHT}
        className="block"
        style={{ cursor: zoomed ? "grab" : "crosshair" }}
        onMouseDown={onMouseDown}
        onMouseMove={onMouseMove}
        onMouseUp={onMouseUp}
        onMouseLeave={onLeave}
        onClick={onClick}
        onDoubleClick={() => setZoom(null)}
        data-testid="chart"
      >
        <defs>
          <clipPath id={clipId}>
            <rect x={CHART_MARGINS.left} y={0} width={W + 2} height={CHART_HEIGHT} />
          </clipPath>
        </defs>
        {ticks(G).map((tick) => {
          const y = yOf(tick, G);
          return (
            <g key={tick}>
              <line x1={CHART_MARGINS.left} x2={right} y1={y} y2={y} stroke={GRID} strokeWidth={1} />
              <text x={46} y={y + 3} textAnchor="end" fontSize={10} fill={MUTED}>
                {tickLabel(tick)}
              </text>
            </g>
          );
        })}
        {scaleOk &&
          ([
            [levels.elevated, LEVEL_COLOURS.elevated],
            [levels.high, LEVEL_COLOURS.high],
          ] as const).map(([value, colour]) => {
            const y = yOf(value, G);
            return (
              <line
                key={colour}
                x1={CHART_MARGINS.left}
                x2={right}
                y1={y}
                y2={y}
                stroke={colour}
                strokeWidth={1}
                strokeDasharray="4 3"
              />
            );
          })}
        <g clipPath={`url(#${clipId})`}>
          <Dots points={points} levels={stableLevels} window={stableWindow} W={W} G={G} />
        </g>
        {LABEL_FRACTIONS.map((frac, k) => (
          <text
            key={frac}
            x={CHART_MARGINS.left + frac * W}
            y={184}
            textAnchor={LABEL_ANCHORS[k]}
            fontSize={10}
            fill={MUTED}
          >
            {formatClock(window[0] + frac * (window[1] - window[0]), tz)}
          </text>
        ))}
        {cursorShown && (
          <line data-testid="chart-cursor" x1={cursorX} x2={cursorX} y1={10} y2={168} stroke={CURSOR} strokeWidth={1} />
        )}
      </svg>
      {cursorShown && (
        <div
          data-testid="chart-readout"
          className="pointer-events-none absolute whitespace-pre rounded border border-ink-line/60 bg-white/95 px-1.5 py-0.5 text-[11px] text-ink shadow-sm"
          style={{ top: 32, left: readoutLeft(cursorX, width) }}
        >
          {readoutText(cursor, tz)}
        </div>
      )}
      <div className="absolute right-3 top-0 flex gap-1">
        <ChartButton title="Приблизить (колесо мыши)" onClick={() => setZoom(zoomWindow(window, span, 0.5))}>
          +
        </ChartButton>
        <ChartButton title="Отдалить" disabled={!zoomed} onClick={() => setZoom(zoomWindow(window, span, 2))}>
          −
        </ChartButton>
        <ChartButton title="Весь полёт (двойной щелчок)" disabled={!zoomed} wide onClick={() => setZoom(null)}>
          весь полёт
        </ChartButton>
      </div>
    </div>
  );
}

function ChartButton({
  title,
  disabled = false,
  wide = false,
  onClick,
  children,
}: {
  title: string;
  disabled?: boolean;
  wide?: boolean;
  onClick: () => void;
  children: string;
}) {
  return (
    <button
      type="button"
      title={title}
      disabled={disabled}
      onClick={onClick}
      className={`flex h-6 items-center justify-center rounded border border-ink-line bg-white text-xs text-ink hover:bg-ink-bg disabled:cursor-not-allowed disabled:opacity-40 ${wide ? "px-2" : "w-6"}`}
    >
      {children}
    </button>
  );
}
