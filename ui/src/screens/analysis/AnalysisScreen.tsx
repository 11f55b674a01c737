// AnalysisScreen.tsx: the open survey's analysis laid out: statistics, the map with its toolbar and
// legend, the side panel of the hotspot and ring lists and the selected reading, the chart and the
// photo strip, and the screen's keys. The map, the chart, the lists and the keyboard all work on
// the store's one selection; the screen's own state and actions are in screenStore.ts.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { seqIndex } from "../../map/features";
import type { MapApiRef } from "../../map/mapApi";
import { SurveyMap, warmSurveyMap } from "../../map/SurveyMap";
import { photoUrl } from "../../platform/photoUrl";
import type { PlacedPhoto, Survey, SurveyAnalysis } from "../../records";
import { ThresholdsDialog } from "../../settings";
import { setMapSnapshot, setView } from "../../state/actions";
import { useApp } from "../../state/store";
import { Button, Card } from "../../widgets";
import { ChartCard } from "./ChartCard";
import { groupPhotosByFlight, hotspotSteps, readingPhotos, selectedReading, shownLists, type TimedPhoto } from "./derive";
import { HotspotList } from "./HotspotList";
import { MapLegend } from "./MapLegend";
import { MapToolbar } from "./MapToolbar";
import { PhotoStrip } from "./PhotoStrip";
import { PhotoViewer } from "./PhotoViewer";
import { ReadingPanel } from "./ReadingPanel";
import {
  applySettings,
  chooseChartFlight,
  choosePhoto,
  createScreenStore,
  followSelection,
  goToHotspot,
  goToRing,
  initialise,
  pressKey,
  selectReading,
  useScreen,
  type ScreenScope,
  type ScreenStore,
} from "./screenStore";
import { StatsCard } from "./StatsCard";

const NO_PHOTOS: TimedPhoto[] = [];

export function AnalysisScreen({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useApp((s) => s.survey);
  const objectId = useApp((s) => s.objectId);
  const analysis = useApp((s) => s.analysis);
  const analyzing = useApp((s) => s.analyzing);
  // The screen's state outlives a new analysis of the same survey (applying settings shows the
  // waiting card meanwhile), so it is held here, above the part that needs an analysis.
  const [screen] = useState(createScreenStore);

  // Set while drawing, so that the map opens with the filter. The panels that listen to the screen
  // are not in the page yet: another survey or a new analysis shows the waiting card first.
  if (survey && analysis) initialise(screen, survey.id, analysis);

  // While the analysis is computed, the map it will be drawn on is made out of sight, so that
  // its style is ready when the readings arrive. The map takes it over in the same commit that
  // ends the wait; nobody taking it (a failed analysis, another screen) drops it a moment later.
  const waiting = Boolean(survey && objectId && !analysis && analyzing);
  useEffect(() => {
    if (!waiting) return;
    const drop = warmSurveyMap(Math.max(320, window.innerWidth - 400), Math.max(320, window.innerHeight * 0.52));
    return () => {
      setTimeout(drop, 0);
    };
  }, [waiting]);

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
  return <AnalysisView survey={survey} objectId={objectId} analysis={analysis} mapApi={mapApi} screen={screen} />;
}

interface ViewProps {
  survey: Survey;
  objectId: string;
  analysis: SurveyAnalysis;
  mapApi: MapApiRef;
  screen: ScreenStore;
}

function AnalysisView({ survey, objectId, analysis, mapApi, screen }: ViewProps) {
  const selected = useApp((s) => s.selected);
  const tz = useApp((s) => s.prefs?.display_utc_offset_minutes ?? 180);
  const mode = useScreen(screen, (s) => s.mode);
  const showInvalid = useScreen(screen, (s) => s.showInvalid);
  const showPhotos = useScreen(screen, (s) => s.showPhotos);
  const mapFlight = useScreen(screen, (s) => s.mapFlight);
  const chartFlight = useScreen(screen, (s) => s.chartFlight);
  const tab = useScreen(screen, (s) => s.tab);
  const currentHotspot = useScreen(screen, (s) => s.currentHotspot);
  const chosenPhoto = useScreen(screen, (s) => s.chosenPhoto);
  const thresholdsOpen = useScreen(screen, (s) => s.thresholdsOpen);
  const viewerPhoto = useScreen(screen, (s) => s.viewerPhoto);
  const levels = survey.settings.levels;
  const flights = analysis.flights;

  const bySeq = useMemo(() => seqIndex(analysis), [analysis]);
  const photosByFlight = useMemo(() => groupPhotosByFlight(analysis), [analysis]);
  const shown = useMemo(() => shownLists(analysis, mapFlight, photosByFlight), [analysis, mapFlight, photosByFlight]);
  const reading = selectedReading(analysis, selected);
  const readingFlight = reading ? selected!.flight : null;
  const photos = useMemo(
    () => (reading && readingFlight !== null ? readingPhotos(photosByFlight.get(readingFlight) ?? [], reading.t, chosenPhoto) : null),
    [reading, readingFlight, photosByFlight, chosenPhoto],
  );
  const steps = hotspotSteps(shown.hotspots, currentHotspot);
  const chartIndex = Math.min(chartFlight, flights.length - 1);
  const scope: ScreenScope = {
    bySeq,
    hotspots: shown.hotspots,
    flyTo: (lat, lon, zoom) => mapApi.current?.flyTo(lat, lon, zoom),
  };

  // A selected reading opens the point tab, and the chart shows its flight.
  useEffect(() => followSelection(screen, analysis, selected), [selected]);

  // One key handler on the window, reading this drawing's lists; never for a key a control has.
  const latest = useRef({ scope, photos });
  latest.current = { scope, photos };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (target && ["INPUT", "SELECT", "TEXTAREA"].includes(target.tagName)) return;
      if (pressKey(screen, latest.current.scope, event.key, latest.current.photos)) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [screen]);

  const url = (fileName: string) => photoUrl(objectId, survey.id, fileName);
  const viewerIndex = viewerPhoto === null ? -1 : shown.photos.findIndex((p) => p.file_name === viewerPhoto);
  const chartPhotos = photosByFlight.get(chartIndex) ?? NO_PHOTOS;
  // The strip is drawn again only when its photos or the highlighted one change: a stable handler.
  const stripChoice = useRef<(photo: PlacedPhoto) => void>(() => {});
  stripChoice.current = (photo) => {
    choosePhoto(screen, scope, photo, false);
    screen.set({ viewerPhoto: photo.file_name });
  };
  const onStripPhoto = useCallback((photo: PlacedPhoto) => stripChoice.current(photo), []);

  return (
    <div className="flex flex-col gap-4">
      <StatsCard
        analysis={analysis}
        mapFlight={mapFlight}
        shown={shown}
        onThresholds={() => screen.set({ thresholdsOpen: true })}
      />

      <div className="flex items-start gap-4">
        <Card className="min-w-0 flex-1 overflow-hidden">
          <div className="relative" style={{ height: "52vh", minHeight: 320 }}>
            <SurveyMap
              analysis={analysis}
              levels={levels}
              selected={selected}
              onSelect={(selection) => selectReading(screen, selection)}
              mode={mode}
              showInvalid={showInvalid}
              showPhotos={showPhotos}
              flight={mapFlight}
              onHotspot={(n) => goToHotspot(screen, scope, n)}
              onPhoto={(name) => {
                const photo = analysis.photos.find((p) => p.file_name === name);
                if (photo) choosePhoto(screen, scope, photo, false);
              }}
              apiRef={mapApi}
              onLeave={(picture) => {
                if (picture !== null) setMapSnapshot(picture);
              }}
            />
            <MapToolbar screen={screen} flights={flights} tz={tz} />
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
                onClick={() => screen.set({ tab: value })}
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
                several={flights.length > 1}
                onHotspot={(n) => goToHotspot(screen, scope, n)}
                onRing={(ring) => goToRing(screen, scope, ring)}
              />
            ) : reading && readingFlight !== null ? (
              <ReadingPanel
                reading={reading}
                flightName={flights[readingFlight]!.stored}
                levels={levels}
                tz={tz}
                steps={steps}
                hotspotCount={shown.hotspots.length}
                photos={photos!}
                url={url}
                onHotspot={(n) => goToHotspot(screen, scope, n)}
                onPhoto={(photo) => choosePhoto(screen, scope, photo, true)}
                onOpen={(fileName) => screen.set({ viewerPhoto: fileName })}
              />
            ) : (
              <p className="text-ink-muted">Щёлкните точку на карте или на графике.</p>
            )}
          </div>
        </Card>
      </div>

      {flights.length > 0 && (
        <ChartCard
          screen={screen}
          analysis={analysis}
          flight={chartIndex}
          levels={levels}
          tz={tz}
          selectedIndex={selected && reading && selected.flight === chartIndex ? selected.index : null}
          onFlight={(flight) => chooseChartFlight(screen, flight)}
          onSelect={(index) => selectReading(screen, { flight: chartIndex, index })}
        />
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
          onClose={() => screen.set({ thresholdsOpen: false })}
          onApply={(settings, forNew) => void applySettings(screen, survey, settings, forNew)}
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
            screen.set({ viewerPhoto: photo.file_name });
            choosePhoto(screen, scope, photo, false);
          }}
          onClose={() => screen.set({ viewerPhoto: null })}
        />
      )}
    </div>
  );
}
