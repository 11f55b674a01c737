// AnalysisScreen.tsx: the open survey's analysis: statistics, the map with its toolbar and legend,
// the hotspot and ring lists, the selected reading with its photo, the chart and the photo strip.
// The map, the chart, the lists and the keyboard all work on the store's one selection.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ConcentrationChart } from "../../chart/ConcentrationChart";
import {
  formatClock,
  formatCoord,
  formatNumber,
  formatPpm,
  LEVEL_COLOURS,
  LEVEL_NAMES,
  levelColour,
  levelOf,
  plural,
  QUALITY_LABELS,
  zoneLabel,
} from "../../format";
import { FLIGHT_PALETTE, flightColour, seqIndex } from "../../map/features";
import type { MapApiRef } from "../../map/mapApi";
import { SurveyMap, type MapMode } from "../../map/SurveyMap";
import { errorText, invoke } from "../../platform";
import { photoUrl } from "../../platform/photoUrl";
import type { AnalysisSettings, BeamRing, Hotspot, PlacedPhoto, Selection, Survey, SurveyAnalysis } from "../../records";
import { ThresholdsDialog } from "../../settings";
import { savePrefs, select, setError, setMapSnapshot, setSurvey, setView } from "../../state/actions";
import { appStore, useApp } from "../../state/store";
import { Button, Card, Stat } from "../../widgets";
import {
  flightLabel,
  flightStats,
  groupPhotosByFlight,
  readingPhotos,
  selectedReading,
  shownLists,
  type TimedPhoto,
} from "./derive";
import { MapLegend } from "./MapLegend";
import { PhotoArrow } from "./PhotoArrow";
import { PhotoViewer } from "./PhotoViewer";

type Tab = "hotspots" | "point";

const NO_PHOTOS: TimedPhoto[] = [];

const SELECT_CLASS =
  "rounded-md border border-ink-line bg-white px-2 py-1 text-xs text-ink focus:border-brand-accent focus:outline-none";

// The screen's state outlives a new analysis of the same survey (applying settings shows the
// waiting card meanwhile), so it lives in the screen, above the part that needs an analysis.
function useScreenState() {
  const [mode, setMode] = useState<MapMode>("points");
  const [showInvalid, setShowInvalid] = useState(false);
  const [showPhotos, setShowPhotos] = useState(false);
  const [chartFlight, setChartFlight] = useState(0);
  const [mapFlight, setMapFlightState] = useState<number | null>(null);
  const [thresholdsOpen, setThresholdsOpen] = useState(false);
  const [viewerPhoto, setViewerPhoto] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>("hotspots");
  const [currentHotspot, setCurrentHotspot] = useState<number | null>(null);
  const [chosenPhoto, setChosenPhoto] = useState<string | null>(null);
  const [chartWidth, setChartWidth] = useState(800);
  const [initialisedFor, setInitialisedFor] = useState<string | null>(null);
  return {
    mode,
    setMode,
    showInvalid,
    setShowInvalid,
    showPhotos,
    setShowPhotos,
    chartFlight,
    setChartFlight,
    mapFlight,
    setMapFlightState,
    thresholdsOpen,
    setThresholdsOpen,
    viewerPhoto,
    setViewerPhoto,
    tab,
    setTab,
    currentHotspot,
    setCurrentHotspot,
    chosenPhoto,
    setChosenPhoto,
    chartWidth,
    setChartWidth,
    initialisedFor,
    setInitialisedFor,
  };
}

type ScreenState = ReturnType<typeof useScreenState>;

export function AnalysisScreen({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useApp((s) => s.survey);
  const objectId = useApp((s) => s.objectId);
  const analysis = useApp((s) => s.analysis);
  const analyzing = useApp((s) => s.analyzing);
  const state = useScreenState();

  // The first analysis of a survey (and of every other survey opened): the map filtered to the
  // first of several flights.
  if (survey && analysis && state.initialisedFor !== survey.id) {
    state.setInitialisedFor(survey.id);
    const first = analysis.flights.length > 1 ? 0 : null;
    state.setMapFlightState(first);
    if (first !== null) state.setChartFlight(first);
    state.setCurrentHotspot(null);
    state.setChosenPhoto(null);
  }

  if (!survey || !objectId) return null;
  if (!analysis) {
    return (
      <Card className="p-6 text-sm text-ink">
        {analyzing ? (
          "Чтение записей и поиск очагов…"
        ) : (
          <div className="flex items-center gap-4">
            <span>Нет данных для анализа.</span>
            <Button kind="primary" onClick={() => setView("data")}>
              Загрузить данные
            </Button>
          </div>
        )}
      </Card>
    );
  }
  return <AnalysisView survey={survey} objectId={objectId} analysis={analysis} mapApi={mapApi} state={state} />;
}

interface ViewProps {
  survey: Survey;
  objectId: string;
  analysis: SurveyAnalysis;
  mapApi: MapApiRef;
  state: ScreenState;
}

function AnalysisView({ survey, objectId, analysis, mapApi, state }: ViewProps) {
  const selected = useApp((s) => s.selected);
  const tz = useApp((s) => s.prefs?.display_utc_offset_minutes ?? 180);
  const levels = survey.settings.levels;
  const flights = analysis.flights;

  const {
    mode,
    setMode,
    showInvalid,
    setShowInvalid,
    showPhotos,
    setShowPhotos,
    chartFlight,
    setChartFlight,
    mapFlight,
    setMapFlightState,
    thresholdsOpen,
    setThresholdsOpen,
    viewerPhoto,
    setViewerPhoto,
    tab,
    setTab,
    currentHotspot,
    setCurrentHotspot,
    chosenPhoto,
    setChosenPhoto,
    chartWidth,
    setChartWidth,
  } = state;

  const bySeq = useMemo(() => seqIndex(analysis), [analysis]);
  const photosByFlight = useMemo(() => groupPhotosByFlight(analysis), [analysis]);
  const shown = useMemo(() => shownLists(analysis, mapFlight, photosByFlight), [analysis, mapFlight, photosByFlight]);
  const reading = selectedReading(analysis, selected);
  const readingFlight = reading ? selected!.flight : null;
  const photos = useMemo(
    () => (reading && readingFlight !== null ? readingPhotos(photosByFlight.get(readingFlight) ?? [], reading.t, chosenPhoto) : null),
    [reading, readingFlight, photosByFlight, chosenPhoto],
  );
  const hotspotPlace = currentHotspot === null ? -1 : shown.hotspots.findIndex((h) => h.number === currentHotspot);
  const previousHotspot = hotspotPlace > 0 ? shown.hotspots[hotspotPlace - 1]! : null;
  const nextHotspot = hotspotPlace >= 0 ? (shown.hotspots[hotspotPlace + 1] ?? null) : null;
  const chartIndex = Math.min(chartFlight, flights.length - 1);

  const selectAt = (flight: number, seq: number) => {
    const index = bySeq[flight]?.get(seq);
    if (index !== undefined) select({ flight, index });
  };

  const goToHotspot = (n: number) => {
    const hotspot = shown.hotspots.find((h) => h.number === n);
    if (!hotspot) return;
    selectAt(hotspot.peak_flight, hotspot.peak_seq);
    mapApi.current?.flyTo(hotspot.lat, hotspot.lon, 18);
    setCurrentHotspot(n);
    setChosenPhoto(null);
    setTab("point");
  };
  const goToRing = (ring: BeamRing) => {
    selectAt(ring.flight, ring.seq);
    mapApi.current?.flyTo(ring.lat, ring.lon, 16);
    setCurrentHotspot(null);
    setChosenPhoto(null);
    setTab("point");
  };
  const choosePhoto = (photo: PlacedPhoto, fly: boolean) => {
    selectAt(photo.flight, photo.seq);
    setChosenPhoto(photo.file_name);
    if (fly) mapApi.current?.flyTo(photo.lat, photo.lon, 18);
    setTab("point");
  };
  const selectReading = (selection: Selection) => {
    select(selection);
    setCurrentHotspot(null);
    setChosenPhoto(null);
    setTab("point");
  };
  const setMapFlight = (flight: number | null) => {
    setMapFlightState(flight);
    setCurrentHotspot(null);
    if (flight !== null) {
      setChartFlight(flight);
      const held = appStore.get().selected;
      if (held && held.flight !== flight) select(null);
    }
  };
  const chooseChartFlight = (flight: number) => {
    setChartFlight(flight);
    if (mapFlight !== null) {
      // The map's filter follows the chart, and the selection stays.
      setMapFlightState(flight);
      setCurrentHotspot(null);
    } else {
      // All flights on the map: a reading of another flight would pull the chart back at once,
      // so the choice clears that selection instead.
      const held = appStore.get().selected;
      if (held && held.flight !== flight) select(null);
    }
  };

  // The chart shows the selected reading's flight; a selected reading opens the point tab.
  useEffect(() => {
    if (!selected) return;
    setTab("point");
    if (selected.flight !== chartFlight && analysis.flights[selected.flight]) setChartFlight(selected.flight);
  }, [selected]);

  const applySettings = async (settings: AnalysisSettings, forNewSurveys: boolean) => {
    let updated: Survey;
    try {
      updated = await invoke<Survey>("survey_update", {
        objectId: survey.object_id,
        surveyId: survey.id,
        edit: { date: survey.date, title: survey.title, details: survey.details, settings },
      });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    setSurvey(updated);
    const prefs = appStore.get().prefs;
    if (forNewSurveys && prefs) await savePrefs({ ...prefs, default_settings: settings });
    setThresholdsOpen(false);
  };

  // The keyboard: photos with ← →, hotspots with ↑ ↓; never while a dialog is open or a control
  // has the key.
  const keys = useRef<(event: KeyboardEvent) => void>(() => {});
  keys.current = (event) => {
    if (thresholdsOpen || viewerPhoto !== null) return;
    const target = event.target as HTMLElement | null;
    if (target && ["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) return;
    let handled = true;
    if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      const step = event.key === "ArrowLeft" ? photos?.previous : photos?.next;
      if (step) choosePhoto(step.photo, true);
    } else if (event.key === "ArrowDown") {
      const to = hotspotPlace < 0 ? shown.hotspots[0] : nextHotspot;
      if (to) goToHotspot(to.number);
    } else if (event.key === "ArrowUp") {
      if (previousHotspot) goToHotspot(previousHotspot.number);
    } else {
      handled = false;
    }
    if (handled) event.preventDefault();
  };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => keys.current(event);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // The chart's width: measured with each analysis and on every resize of its box.
  const chartBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = chartBox.current;
    if (!element) return;
    const measure = () => {
      if (element.clientWidth > 0) setChartWidth(element.clientWidth);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [analysis]);

  const stats = flightStats(analysis, mapFlight);
  const hotspotTone = shown.hotspots.some((h) => h.level === "high")
    ? LEVEL_COLOURS.high
    : shown.hotspots.length > 0
      ? LEVEL_COLOURS.elevated
      : undefined;
  const several = flights.length > 1;
  const url = (fileName: string) => photoUrl(objectId, survey.id, fileName);
  const viewerIndex = viewerPhoto === null ? -1 : shown.photos.findIndex((p) => p.file_name === viewerPhoto);
  const chartPhotos = photosByFlight.get(chartIndex) ?? NO_PHOTOS;
  // The strip is drawn again only when its photos or the highlighted one change: a stable handler.
  const stripChoice = useRef<(photo: PlacedPhoto) => void>(() => {});
  stripChoice.current = (photo) => {
    choosePhoto(photo, false);
    setViewerPhoto(photo.file_name);
  };
  const onStripPhoto = useCallback((photo: PlacedPhoto) => stripChoice.current(photo), []);
  const currentHotspotRecord = hotspotPlace >= 0 ? shown.hotspots[hotspotPlace]! : null;

  return (
    <div className="flex flex-col gap-4">
      <Card className="flex flex-wrap items-center gap-x-8 gap-y-2 px-5 py-3">
        <Stat label="Записей" value={formatNumber(stats.records)} />
        <Stat label="Достоверных" value={`${formatNumber(stats.valid)} (${stats.share} %)`} />
        <Stat label="Очагов" value={String(shown.hotspots.length)} tone={hotspotTone} />
        <Stat label="Одиночных выбросов" value={String(shown.spikes.length)} />
        <Stat label="Снимков" value={String(analysis.photos.length)} />
        <div className="ml-auto flex gap-2">
          <Button onClick={() => setThresholdsOpen(true)}>Пороги и фильтр</Button>
          <Button kind="primary" onClick={() => setView("report")}>
            К акту →
          </Button>
        </div>
      </Card>

      <div className="flex items-start gap-4">
        <Card className="min-w-0 flex-1 overflow-hidden">
          <div className="relative" style={{ height: "52vh", minHeight: 320 }}>
            <SurveyMap
              analysis={analysis}
              levels={levels}
              selected={selected}
              onSelect={selectReading}
              mode={mode}
              showInvalid={showInvalid}
              showPhotos={showPhotos}
              flight={mapFlight}
              onHotspot={goToHotspot}
              onPhoto={(name) => {
                const photo = analysis.photos.find((p) => p.file_name === name);
                if (photo) choosePhoto(photo, false);
              }}
              apiRef={mapApi}
              onLeave={(picture) => {
                if (picture !== null) setMapSnapshot(picture);
              }}
            />
            <div className="absolute left-3 right-16 top-3 z-10 flex flex-wrap items-center gap-2">
              {several && (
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
                    onChange={(event) => setMapFlight(event.target.value === "all" ? null : Number(event.target.value))}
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
                {(
                  [
                    ["points", "Точки"],
                    ["heat", "Тепловая карта"],
                  ] as const
                ).map(([value, label]) => (
                  <button
                    key={value}
                    type="button"
                    aria-pressed={mode === value}
                    onClick={() => setMode(value)}
                    className={`px-2.5 py-1 ${mode === value ? "bg-brand font-semibold text-white shadow" : "text-ink hover:bg-ink-bg"}`}
                  >
                    {label}
                  </button>
                ))}
              </div>
              <label className="flex items-center gap-1 rounded-md bg-white/95 px-2 py-1 text-xs text-ink shadow-sm">
                <input type="checkbox" checked={showInvalid} onChange={(e) => setShowInvalid(e.target.checked)} />
                недостоверные
              </label>
              <label className="flex items-center gap-1 rounded-md bg-white/95 px-2 py-1 text-xs text-ink shadow-sm">
                <input type="checkbox" checked={showPhotos} onChange={(e) => setShowPhotos(e.target.checked)} />
                места снимков
              </label>
            </div>
          </div>
          <MapLegend levels={levels} pipes={analysis.tracks.length > 0} />
        </Card>

        <Card className="flex w-[320px] shrink-0 flex-col overflow-hidden">
          <div className="flex border-b border-ink-line/60 text-sm">
            {(
              [
                ["hotspots", `Очаги (${shown.hotspots.length})`],
                ["point", "Точка и снимок"],
              ] as const
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                role="tab"
                aria-selected={tab === value}
                onClick={() => setTab(value)}
                className={`flex-1 px-3 py-2 ${tab === value ? "border-b-2 border-brand-accent font-semibold text-brand" : "text-ink-muted hover:text-ink"}`}
              >
                {label}
              </button>
            ))}
          </div>
          <div className="overflow-y-auto p-3 text-sm" style={{ maxHeight: "calc(52vh + 32px)" }}>
            {tab === "hotspots" ? (
              <HotspotList
                shown={shown}
                levels={levels}
                tz={tz}
                mapFlight={mapFlight}
                several={several}
                onHotspot={goToHotspot}
                onRing={goToRing}
              />
            ) : reading && readingFlight !== null ? (
              <div className="flex flex-col gap-3">
                {currentHotspotRecord && (
                  <div className="flex items-center justify-between rounded-md bg-ink-bg px-2 py-1">
                    <Button
                      kind="ghost"
                      title="Предыдущий очаг (↑)"
                      disabled={!previousHotspot}
                      onClick={() => previousHotspot && goToHotspot(previousHotspot.number)}
                    >
                      ‹
                    </Button>
                    <div className="text-center">
                      <div className="font-semibold">Очаг № {currentHotspotRecord.number}</div>
                      <div className="text-xs text-ink-muted">
                        {hotspotPlace + 1} из {shown.hotspots.length}
                      </div>
                    </div>
                    <Button
                      kind="ghost"
                      title="Следующий очаг (↓)"
                      disabled={!nextHotspot}
                      onClick={() => nextHotspot && goToHotspot(nextHotspot.number)}
                    >
                      ›
                    </Button>
                  </div>
                )}
                <div>
                  <div
                    className="text-2xl font-bold"
                    style={{ color: reading.q === "ok" ? levelColour(reading.v, levels) : LEVEL_COLOURS.invalid }}
                  >
                    {formatPpm(reading.v)}
                  </div>
                  <div className="text-xs text-ink-muted">
                    {reading.q === "ok"
                      ? LEVEL_NAMES[levelOf(reading.v, levels)]
                      : `не учитывается: ${QUALITY_LABELS[reading.q]}`}
                  </div>
                </div>
                {reading.o !== undefined && (
                  <p className="text-xs text-ink">
                    Луч наклонный: ушёл от дрона на {formatNumber(reading.o)} м по земле. Газ не под дроном, а где-то на
                    пунктирной окружности вокруг него.
                  </p>
                )}
                {currentHotspotRecord?.located === "beams" && (
                  <p className="text-xs text-brand-accent">
                    Место очага вычислено пересечением наклонных лучей с {currentHotspotRecord.views} точек, точность ±
                    {formatNumber(currentHotspotRecord.uncertainty_m ?? 0)} м. Ниже — самое сильное измерение, снятое с
                    дрона.
                  </p>
                )}
                <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5 text-xs">
                  <Detail label={`Время, ${zoneLabel(tz)}`} value={formatClock(reading.t, tz)} />
                  <Detail label="Полёт" value={flights[readingFlight]!.stored} />
                  <Detail label="Запись №" value={String(reading.seq)} />
                  <Detail label="Широта" value={formatCoord(reading.lat)} />
                  <Detail label="Долгота" value={formatCoord(reading.lon)} />
                  {reading.h !== null && <Detail label="Высота" value={`${formatNumber(reading.h, 1)} м`} />}
                  {reading.r !== null && <Detail label="Дальность" value={`${formatNumber(reading.r, 1)} м`} />}
                  {reading.s !== null && <Detail label="Сила сигнала" value={formatNumber(reading.s)} />}
                  {reading.sc !== null && <Detail label="Сканирование" value={reading.sc ? "вкл." : "выкл."} />}
                </dl>
                {photos?.photo ? (
                  <ReadingPhoto
                    photo={photos.photo}
                    place={photos.place}
                    count={photos.count}
                    previous={photos.previous}
                    next={photos.next}
                    url={url}
                    tz={tz}
                    hotspots={shown.hotspots.length > 0}
                    onOpen={() => setViewerPhoto(photos.photo!.photo.file_name)}
                    onStep={(p) => choosePhoto(p.photo, true)}
                  />
                ) : (
                  <div className="flex flex-col gap-2 text-xs text-ink-muted">
                    <span>Снимка в пределах 15 секунд нет.</span>
                    <div className="flex gap-2">
                      {photos?.previous && (
                        <Button title="Ближайший снимок раньше (←)" onClick={() => choosePhoto(photos.previous!.photo, true)}>
                          ‹ раньше
                        </Button>
                      )}
                      {photos?.next && (
                        <Button title="Ближайший снимок позже (→)" onClick={() => choosePhoto(photos.next!.photo, true)}>
                          позже ›
                        </Button>
                      )}
                    </div>
                  </div>
                )}
              </div>
            ) : (
              <p className="text-ink-muted">Щёлкните точку на карте или на графике.</p>
            )}
          </div>
        </Card>
      </div>

      {flights.length > 0 && (
        <Card className="px-5 py-3">
          <div className="mb-2 flex flex-wrap items-center gap-3">
            <h3 className="text-sm font-semibold text-ink">Концентрация по времени</h3>
            {several && (
              <select
                className={SELECT_CLASS}
                value={String(chartIndex)}
                onChange={(event) => chooseChartFlight(Number(event.target.value))}
              >
                {flights.map((f, i) => (
                  <option key={i} value={String(i)}>
                    {f.stored} · {f.summary.started ? formatClock(f.summary.started, tz) : ""}
                  </option>
                ))}
              </select>
            )}
            <span className="text-xs text-ink-muted">
              шкала логарифмическая; пунктир — пороги; серые точки не учитываются; колесо мыши — масштаб,
              перетаскивание — сдвиг
            </span>
          </div>
          <div ref={chartBox} className="w-full">
            <ConcentrationChart
              flight={flights[chartIndex]!}
              levels={levels}
              tz={tz}
              width={chartWidth}
              selectedIndex={selected && reading && selected.flight === chartIndex ? selected.index : null}
              onSelect={(index) => selectReading({ flight: chartIndex, index })}
            />
          </div>
        </Card>
      )}

      {analysis.photos.length > 0 && (
        <Card className="px-5 py-3">
          <h3 className="mb-2 text-sm font-semibold text-ink">
            Снимки полёта <span className="font-normal text-ink-muted">{chartPhotos.length}</span>
          </h3>
          <PhotoStrip
            photos={chartPhotos}
            current={photos?.photo?.photo.file_name ?? null}
            objectId={objectId}
            surveyId={survey.id}
            tz={tz}
            onPhoto={onStripPhoto}
          />
        </Card>
      )}

      {thresholdsOpen && (
        <ThresholdsDialog
          initial={survey.settings}
          onClose={() => setThresholdsOpen(false)}
          onApply={(settings, forNew) => void applySettings(settings, forNew)}
        />
      )}
      {viewerIndex >= 0 && (
        <PhotoViewer
          photos={shown.photos}
          index={viewerIndex}
          url={url}
          tz={tz}
          onIndex={(index) => {
            const photo = shown.photos[index];
            if (!photo) return;
            setViewerPhoto(photo.file_name);
            choosePhoto(photo, false);
          }}
          onClose={() => setViewerPhoto(null)}
        />
      )}
    </div>
  );
}

function Detail({ label, value }: { label: string; value: string }) {
  return (
    <>
      <dt className="text-ink-muted">{label}</dt>
      <dd className="text-ink">{value}</dd>
    </>
  );
}

function HotspotList({
  shown,
  levels,
  tz,
  mapFlight,
  several,
  onHotspot,
  onRing,
}: {
  shown: ReturnType<typeof shownLists>;
  levels: AnalysisSettings["levels"];
  tz: number;
  mapFlight: number | null;
  several: boolean;
  onHotspot: (n: number) => void;
  onRing: (ring: BeamRing) => void;
}) {
  return (
    <div className="flex flex-col gap-2">
      {shown.rings.length > 0 && (
        <>
          <p className="text-xs text-ink">
            Газ виден наклонным лучом с одного места — он где-то на пунктирной окружности, точнее по этим данным не
            определить. Пролетите над окружностью или посмотрите на неё с другой точки.
          </p>
          {shown.rings.map((ring, k) => (
            <button
              key={k}
              type="button"
              onClick={() => onRing(ring)}
              className="flex flex-col rounded-md border border-ink-line/60 px-2 py-1.5 text-left hover:bg-ink-bg"
            >
              <span className="flex items-center gap-2">
                <span
                  className="inline-block h-4 w-4 shrink-0 rounded-full border-2 border-dotted"
                  style={{ borderColor: LEVEL_COLOURS[ring.level] }}
                />
                <span className="font-semibold">{formatPpm(ring.peak_ppm_m)}</span>
                <span className="ml-auto text-xs text-ink-muted">{formatClock(ring.time, tz)}</span>
              </span>
              <span className="text-xs text-ink-muted">
                в {formatNumber(ring.radius_m)} м от дрона · {ring.points} {plural(ring.points, "точка", "точки", "точек")}
              </span>
            </button>
          ))}
        </>
      )}
      {shown.hotspots.length === 0 ? (
        <p className="text-xs text-ink-muted">
          Мест с концентрацией от {formatPpm(levels.elevated)} {mapFlight !== null ? "в этом полёте " : ""}не найдено.
          {shown.spikes.length > 0 ? ` Одиночных выбросов: ${shown.spikes.length} — на карте белые кружки.` : ""}
        </p>
      ) : (
        shown.hotspots.map((h) => (
          <HotspotButton
            key={h.number}
            hotspot={h}
            tz={tz}
            showFlight={mapFlight === null && several}
            onClick={() => onHotspot(h.number)}
          />
        ))
      )}
    </div>
  );
}

function HotspotButton({
  hotspot: h,
  tz,
  showFlight,
  onClick,
}: {
  hotspot: Hotspot;
  tz: number;
  showFlight: boolean;
  onClick: () => void;
}) {
  let line = `${LEVEL_NAMES[h.level]} · ${h.points} ${plural(h.points, "точка", "точки", "точек")}`;
  if (h.uncertainty_m !== null) line += ` · ±${formatNumber(h.uncertainty_m)} м`;
  if (h.track_distance_m !== null) line += ` · ${formatNumber(h.track_distance_m)} м до трассы`;
  if (showFlight) line += ` · полёт ${h.peak_flight + 1}`;
  const views = `${h.views} ${plural(h.views, "точки", "точек", "точек")}`;
  const third =
    h.located === "beams"
      ? `место вычислено по наклонному лучу с ${views}`
      : h.slant_points > 0
        ? `подтверждён наклонным лучом с ${views}`
        : null;
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex flex-col rounded-md border border-ink-line/60 px-2 py-1.5 text-left hover:bg-ink-bg"
    >
      <span className="flex items-center gap-2">
        <span
          className="inline-flex h-5 min-w-5 shrink-0 items-center justify-center rounded-full px-1 text-[11px] font-bold text-white"
          style={{ background: LEVEL_COLOURS[h.level] }}
        >
          {h.number}
        </span>
        <span className="font-semibold">{formatPpm(h.peak_ppm_m)}</span>
        <span className="ml-auto text-xs text-ink-muted">{formatClock(h.peak_time, tz)}</span>
      </span>
      <span className="text-xs text-ink-muted">{line}</span>
      {third && <span className="text-xs text-brand-accent">{third}</span>}
    </button>
  );
}

interface ReadingPhotoProps {
  photo: TimedPhoto;
  place: number;
  count: number;
  previous: TimedPhoto | null;
  next: TimedPhoto | null;
  url: (fileName: string) => string;
  tz: number;
  hotspots: boolean;
  onOpen: () => void;
  onStep: (photo: TimedPhoto) => void;
}

function ReadingPhoto({ photo, place, count, previous, next, url, tz, hotspots, onOpen, onStep }: ReadingPhotoProps) {
  const { file_name, time } = photo.photo;
  return (
    <div className="flex flex-col gap-1">
      <div className="relative">
        <img
          src={url(file_name)}
          alt={file_name}
          title="Открыть крупно"
          onClick={onOpen}
          className="aspect-video w-full cursor-zoom-in rounded object-cover"
        />
        <PhotoArrow side="left" disabled={!previous} onClick={() => previous && onStep(previous)} />
        <PhotoArrow side="right" disabled={!next} onClick={() => next && onStep(next)} />
      </div>
      <div className="flex items-center justify-between gap-2 text-xs">
        <span className="min-w-0 truncate text-ink">
          {file_name} · {formatClock(time, tz)}
        </span>
        <span className="shrink-0 text-ink-muted">
          {place} из {count}
        </span>
      </div>
      <div className="text-[11px] text-ink-muted">← → — снимки{hotspots ? ", ↑ ↓ — очаги" : ""}</div>
    </div>
  );
}

interface PhotoStripProps {
  photos: readonly TimedPhoto[];
  current: string | null;
  objectId: string;
  surveyId: string;
  tz: number;
  onPhoto: (photo: PlacedPhoto) => void;
}

/** A thumbnail's width and the gap after it: the strip draws only the thumbnails in view. */
const THUMB_STEP = 150;
/** Thumbnails drawn beyond each edge of the view, so a scroll shows no gap. */
const THUMB_SPARE = 6;

const PhotoStrip = memo(function PhotoStrip({ photos, current, objectId, surveyId, tz, onPhoto }: PhotoStripProps) {
  // A flight can hold thousands of photos: only the thumbnails in view are in the page, between
  // two spacers that keep the strip's scroll width.
  const box = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ left: 0, width: 1600 });
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => setViewport({ left: element.scrollLeft, width: element.clientWidth || 1600 });
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, []);
  const first = Math.max(0, Math.floor(viewport.left / THUMB_STEP) - THUMB_SPARE);
  const end = Math.min(photos.length, Math.ceil((viewport.left + viewport.width) / THUMB_STEP) + THUMB_SPARE);
  return (
    <div ref={box} className="flex overflow-x-auto pb-1">
      <div className="shrink-0" style={{ width: first * THUMB_STEP }} />
      {photos.slice(first, end).map(({ photo }) => (
        <Thumbnail
          key={photo.file_name}
          photo={photo}
          current={current === photo.file_name}
          objectId={objectId}
          surveyId={surveyId}
          tz={tz}
          onPhoto={onPhoto}
        />
      ))}
      <div className="shrink-0" style={{ width: (photos.length - end) * THUMB_STEP }} />
    </div>
  );
});

// One thumbnail, drawn again only when it becomes or stops being the reading's photo.
const Thumbnail = memo(function Thumbnail({
  photo,
  current,
  objectId,
  surveyId,
  tz,
  onPhoto,
}: Omit<PhotoStripProps, "photos" | "current"> & { photo: PlacedPhoto; current: boolean }) {
  return (
    <button
      type="button"
      className="mr-2 w-[142px] shrink-0 text-center text-[11px] text-ink-muted"
      onClick={() => onPhoto(photo)}
    >
      <img
        src={photoUrl(objectId, surveyId, photo.file_name)}
        alt={photo.file_name}
        loading="lazy"
        className={`h-20 w-[142px] rounded object-cover ${current ? "border-2 border-brand-accent" : ""}`}
      />
      <div>{formatClock(photo.time, tz)}</div>
    </button>
  );
});
