// ReadingPanel.tsx: the side panel's tab "point" with a selected reading: the step bar of the
// current hotspot, the reading's value and details, and its photo or the nearest ones in time.
import {
  formatClock,
  formatCoord,
  formatNumber,
  formatPpm,
  LEVEL_COLOURS,
  LEVEL_NAMES,
  levelColour,
  levelOf,
  QUALITY_LABELS,
  zoneLabel,
} from "../../format";
import type { Levels, PlacedPhoto, Point } from "../../records";
import { Button } from "../../widgets";
import type { HotspotSteps, ReadingPhotos, TimedPhoto } from "./derive";
import { PhotoArrow } from "./PhotoArrow";

interface ReadingPanelProps {
  reading: Point;
  /** The stored name of the reading's flight. */
  flightName: string;
  levels: Levels;
  tz: number;
  /** The current hotspot among the shown ones, and how many are shown. */
  steps: HotspotSteps;
  hotspotCount: number;
  photos: ReadingPhotos;
  url: (fileName: string) => string;
  onHotspot: (n: number) => void;
  /** Chooses a photo for the reading, flying there. */
  onPhoto: (photo: PlacedPhoto) => void;
  /** Opens the viewer on a photo. */
  onOpen: (fileName: string) => void;
}

export function ReadingPanel({
  reading,
  flightName,
  levels,
  tz,
  steps,
  hotspotCount,
  photos,
  url,
  onHotspot,
  onPhoto,
  onOpen,
}: ReadingPanelProps) {
  const { current, place, previous, next } = steps;
  return (
    <div className="flex flex-col gap-3">
      {current && (
        <div className="flex items-center justify-between rounded-md bg-ink-bg px-2 py-1">
          <Button
            kind="ghost"
            title="Предыдущий очаг (↑)"
            disabled={!previous}
            onClick={() => previous && onHotspot(previous.number)}
          >
            ‹
          </Button>
          <div className="text-center">
            <div className="font-semibold">Очаг № {current.number}</div>
            <div className="text-xs text-ink-muted">
              {place + 1} из {hotspotCount}
            </div>
          </div>
          <Button kind="ghost" title="Следующий очаг (↓)" disabled={!next} onClick={() => next && onHotspot(next.number)}>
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
          {reading.q === "ok" ? LEVEL_NAMES[levelOf(reading.v, levels)] : `не учитывается: ${QUALITY_LABELS[reading.q]}`}
        </div>
      </div>
      {reading.o !== undefined && (
        <p className="text-xs text-ink">
          Луч наклонный: ушёл от дрона на {formatNumber(reading.o)} м по земле. Газ не под дроном, а где-то на
          пунктирной окружности вокруг него.
        </p>
      )}
      {current?.located === "beams" && (
        <p className="text-xs text-brand-accent">
          Место очага вычислено пересечением наклонных лучей с {current.views} точек, точность ±
          {formatNumber(current.uncertainty_m ?? 0)} м. Ниже — самое сильное измерение, снятое с дрона.
        </p>
      )}
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5 text-xs">
        <Detail label={`Время, ${zoneLabel(tz)}`} value={formatClock(reading.t, tz)} />
        <Detail label="Полёт" value={flightName} />
        <Detail label="Запись №" value={String(reading.seq)} />
        <Detail label="Широта" value={formatCoord(reading.lat)} />
        <Detail label="Долгота" value={formatCoord(reading.lon)} />
        {reading.h !== null && <Detail label="Высота" value={`${formatNumber(reading.h, 1)} м`} />}
        {reading.r !== null && <Detail label="Дальность" value={`${formatNumber(reading.r, 1)} м`} />}
        {reading.s !== null && <Detail label="Сила сигнала" value={formatNumber(reading.s)} />}
        {reading.sc !== null && <Detail label="Сканирование" value={reading.sc ? "вкл." : "выкл."} />}
      </dl>
      {photos.photo ? (
        <ReadingPhoto
          photo={photos.photo}
          place={photos.place}
          count={photos.count}
          previous={photos.previous}
          next={photos.next}
          url={url}
          tz={tz}
          hotspots={hotspotCount > 0}
          onOpen={() => onOpen(photos.photo!.photo.file_name)}
          onStep={(p) => onPhoto(p.photo)}
        />
      ) : (
        <div className="flex flex-col gap-2 text-xs text-ink-muted">
          <span>Снимка в пределах 15 секунд нет.</span>
          <div className="flex gap-2">
            {photos.previous && (
              <Button title="Ближайший снимок раньше (←)" onClick={() => onPhoto(photos.previous!.photo)}>
                ‹ раньше
              </Button>
            )}
            {photos.next && (
              <Button title="Ближайший снимок позже (→)" onClick={() => onPhoto(photos.next!.photo)}>
                позже ›
              </Button>
            )}
          </div>
        </div>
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

