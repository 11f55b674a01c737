// PhotoViewer.tsx: one photo at full width, stepping through a list with the buttons or the arrow
// keys; Escape closes (the Modal's rule).
import { useEffect, useRef } from "react";
import { formatClock, formatCoord } from "../../format";
import type { PlacedPhoto } from "../../records";
import { Button, Modal } from "../../widgets";

export interface PhotoViewerProps {
  photos: PlacedPhoto[];
  index: number;
  url: (fileName: string) => string;
  tz: number;
  onIndex: (index: number) => void;
  onClose: () => void;
}

export function PhotoViewer({ photos, index, url, tz, onIndex, onClose }: PhotoViewerProps) {
  const photo = photos[index];
  const latest = useRef({ index, count: photos.length, onIndex });
  latest.current = { index, count: photos.length, onIndex };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { index: at, count, onIndex: go } = latest.current;
      if (event.key === "ArrowLeft" && at > 0) {
        event.preventDefault();
        go(at - 1);
      } else if (event.key === "ArrowRight" && at < count - 1) {
        event.preventDefault();
        go(at + 1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!photo) return null;
  return (
    <Modal wide title={`${photo.file_name} · ${formatClock(photo.time, tz)}`} onClose={onClose}>
      <img src={url(photo.file_name)} alt={photo.file_name} className="w-full rounded" />
      <div className="mt-3 flex items-center justify-between gap-3 text-sm text-ink">
        <Button disabled={index <= 0} onClick={() => onIndex(index - 1)}>
          ← Предыдущий
        </Button>
        <span className="text-ink-muted">
          {formatCoord(photo.lat)}, {formatCoord(photo.lon)} · {index + 1} из {photos.length}
        </span>
        <Button disabled={index >= photos.length - 1} onClick={() => onIndex(index + 1)}>
          Следующий →
        </Button>
      </div>
    </Modal>
  );
}
