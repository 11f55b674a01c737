// RouteCrsDialog.tsx: asks for the coordinate system of a route file that states none. Each of
// the three choices keeps what was typed into it while the user looks at the others.
import { useState } from "react";
import { Button, Field, INPUT_CLASS, Modal, NumberInput } from "../../widgets";

export type Datum = "sk42" | "sk95" | "gsk2011";

export type CrsChoice =
  | { kind: "auto" }
  | { kind: "wgs84" }
  | { kind: "gauss_kruger"; zone: number | null; datum: Datum }
  | { kind: "proj"; definition: string };

export interface TrackOptions {
  crs: CrsChoice;
  swap_axes: boolean;
}

type Mode = "zone" | "proj" | "wgs84";

const PROJ_EXAMPLE =
  "+proj=tmerc +lat_0=0 +lon_0=38.48333 +k=1 +x_0=2250000 +y_0=-5712900.566 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22";

export interface RouteCrsDialogProps {
  path: string;
  message: string;
  onClose: () => void;
  onApply: (options: TrackOptions) => void;
}

export function RouteCrsDialog({ path, message, onClose, onApply }: RouteCrsDialogProps) {
  const [mode, setMode] = useState<Mode>("zone");
  const [datum, setDatum] = useState<Datum>("sk42");
  const [zone, setZone] = useState<number | null>(null);
  const [proj, setProj] = useState("");
  const [swap, setSwap] = useState(false);

  const options = (): TrackOptions => {
    const crs: CrsChoice =
      mode === "zone"
        ? { kind: "gauss_kruger", datum, zone: zone === null ? null : Math.round(zone) }
        : mode === "proj"
          ? { kind: "proj", definition: proj }
          : { kind: "wgs84" };
    return { crs, swap_axes: swap };
  };

  const radio = (value: Mode, label: string) => (
    <label className="flex items-center gap-2 text-sm text-ink">
      <input type="radio" name="crs-mode" checked={mode === value} onChange={() => setMode(value)} />
      {label}
    </label>
  );

  const canApply = !(mode === "proj" && proj.trim() === "");

  return (
    <Modal
      title="Система координат схемы"
      onClose={onClose}
      onSubmit={canApply ? () => onApply(options()) : undefined}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" disabled={!canApply} onClick={() => onApply(options())}>
            Загрузить
          </Button>
        </>
      }
    >
      <div className="space-y-3">
        <p className="whitespace-pre-wrap break-words text-sm text-ink">{message}</p>
        <div className="truncate font-mono text-xs text-ink-muted" title={path}>
          {path}
        </div>
        <div className="space-y-2">
          {radio("zone", "Зона Гаусса — Крюгера")}
          {mode === "zone" && (
            <div className="grid grid-cols-2 gap-3 pl-6">
              <Field label="Система">
                <select className={INPUT_CLASS} value={datum} onChange={(e) => setDatum(e.target.value as Datum)}>
                  <option value="sk42">СК-42</option>
                  <option value="sk95">СК-95</option>
                  <option value="gsk2011">ГСК-2011</option>
                </select>
              </Field>
              <Field label="Зона" hint="Пусто — по координатам">
                <NumberInput value={zone} allowEmpty min={1} step={1} onChange={setZone} />
              </Field>
            </div>
          )}
          {radio("proj", "Местная система (МСК) — строка PROJ")}
          {mode === "proj" && (
            <div className="pl-6">
              <input
                type="text"
                aria-label="Строка PROJ"
                className={`${INPUT_CLASS} font-mono text-xs`}
                placeholder={PROJ_EXAMPLE}
                value={proj}
                onChange={(e) => setProj(e.target.value)}
              />
            </div>
          )}
          {radio("wgs84", "Широта и долгота WGS-84")}
        </div>
        <label className="flex items-center gap-2 text-sm text-ink">
          <input type="checkbox" checked={swap} onChange={(e) => setSwap(e.target.checked)} />X в файле — северная координата
          (поменять оси местами)
        </label>
      </div>
    </Modal>
  );
}
