// PhotoStrip.tsx: the thumbnails of the chart flight's photos in a horizontal, scrolling strip;
// only those in view are in the page.
import { memo, useEffect, useRef, useState } from "react";
import { formatClock } from "../../format";
import { photoUrl } from "../../platform/photoUrl";
import type { PlacedPhoto } from "../../records";
import type { TimedPhoto } from "./derive";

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

export const PhotoStrip = memo(function PhotoStrip({ photos, current, objectId, surveyId, tz, onPhoto }: PhotoStripProps) {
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
