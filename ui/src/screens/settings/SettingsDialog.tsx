// SettingsDialog.tsx: the user's preferences: the organisation details of every act, the analysis
// settings new surveys start with, the user's own devices and the display time zone. Every change
// edits a working copy; only "Сохранить" stores it.
import { useEffect, useState } from "react";
import { OfflineMapsDialog } from "../../maps";
import { invoke } from "../../platform";
import type { DeviceProfile, Preferences, Requisites } from "../../records";
import { SettingsEditor } from "../../settings";
import { savePrefs } from "../../state/actions";
import { useApp } from "../../state/store";
import { Button, Field, Modal, NumberInput, TextInput, confirmAction } from "../../widgets";

export type SettingsTab = "requisites" | "defaults" | "devices" | "other";

const TABS: ReadonlyArray<{ id: SettingsTab; label: string }> = [
  { id: "requisites", label: "Реквизиты для акта" },
  { id: "defaults", label: "Пороги по умолчанию" },
  { id: "devices", label: "Приборы" },
  { id: "other", label: "Время и данные" },
];

const REQUISITE_FIELDS: ReadonlyArray<{
  key: keyof Requisites;
  label: string;
  placeholder?: string;
  hint?: string;
  wide?: boolean;
}> = [
  { key: "organization", label: "Организация-исполнитель", placeholder: "ООО «Газдиагностика»", wide: true },
  { key: "department", label: "Подразделение", placeholder: "Служба диагностики" },
  { key: "contacts", label: "Контакты", placeholder: "телефон, почта" },
  { key: "address", label: "Адрес", wide: true },
  { key: "executor_name", label: "Исполнитель — ФИО", placeholder: "Иванов И. И." },
  { key: "executor_position", label: "Исполнитель — должность", placeholder: "инженер" },
  { key: "approver_name", label: "Утверждает — ФИО", hint: "Если акт утверждает руководитель" },
  { key: "approver_position", label: "Утверждает — должность" },
];

/** A device's clock as the list shows it: "+3", "+5.5", "-1.5" (hours from UTC). */
export function offsetHoursLabel(minutes: number): string {
  return `${minutes >= 0 ? "+" : ""}${minutes / 60}`;
}

/** The display offset from the typed hours: to the nearest whole minute, an emptied field 0. */
export function hoursToMinutes(hours: number | null): number {
  return Math.round((hours ?? 0) * 60);
}

// The settings dialog ignores Escape and its backdrop while the regions dialog lies over it: one
// Escape must close only the dialog on top, never discard the working copy below it.
const ignoreClose = () => {};

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  const prefs = useApp((s) => s.prefs);
  const [draft, setDraft] = useState<Preferences | null>(prefs);
  const [tab, setTab] = useState<SettingsTab>("requisites");
  const [mapsOpen, setMapsOpen] = useState(false);
  const [location, setLocation] = useState("");
  const [saving, setSaving] = useState(false);

  // Opened before the preferences arrived, the dialog takes them once they do.
  useEffect(() => {
    if (draft === null && prefs !== null) setDraft(prefs);
  }, [draft, prefs]);

  useEffect(() => {
    let alive = true;
    invoke<string>("store_location").then(
      (text) => {
        if (alive && typeof text === "string") setLocation(text);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  if (draft === null) return null;

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const ok = await savePrefs(draft);
    setSaving(false);
    if (ok) onClose();
  };

  const setRequisite = (key: keyof Requisites, value: string) =>
    setDraft((held) => (held ? { ...held, requisites: { ...held.requisites, [key]: value } } : held));

  const removeProfile = async (profile: DeviceProfile) => {
    const ok = await confirmAction(
      `Удалить прибор «${profile.name}»? Уже загруженные полёты останутся читаемыми.`,
      "Удалить",
    );
    if (ok) setDraft((held) => (held ? { ...held, profiles: held.profiles.filter((p) => p.id !== profile.id) } : held));
  };

  return (
    <>
      <Modal
        title="Настройки"
        wide
        onClose={mapsOpen ? ignoreClose : onClose}
        footer={
          <>
            <Button onClick={onClose}>Отмена</Button>
            <Button kind="primary" disabled={saving} onClick={() => void save()}>
              Сохранить
            </Button>
          </>
        }
      >
        <div role="tablist" className="mb-4 flex gap-5 border-b border-ink-line/60">
          {TABS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={tab === entry.id}
              className={`-mb-px border-b-2 pb-2 text-sm ${
                tab === entry.id ? "border-brand-accent font-bold text-ink" : "border-transparent text-ink-muted hover:text-ink"
              }`}
              onClick={() => setTab(entry.id)}
            >
              {entry.label}
            </button>
          ))}
        </div>

        {/* One height for every tab, so the dialog and its tab row stay put while switching. */}
        <div role="tabpanel" className="min-h-[26rem]">
          {tab === "requisites" && (
            <div className="space-y-3">
              <p className="text-sm text-ink-muted">
                От чьего имени составляется акт. Заполняется один раз и подставляется во все акты; в конкретном акте поля
                можно поправить.
              </p>
              <div className="grid grid-cols-2 gap-3">
                {REQUISITE_FIELDS.map((field) => (
                  <Field key={field.key} label={field.label} hint={field.hint} className={field.wide ? "col-span-2" : ""}>
                    <TextInput
                      value={draft.requisites[field.key]}
                      placeholder={field.placeholder}
                      onChange={(e) => setRequisite(field.key, e.target.value)}
                    />
                  </Field>
                ))}
              </div>
            </div>
          )}

          {tab === "defaults" && (
            <div className="space-y-3">
              <p className="text-sm text-ink-muted">
                С этими настройками заводятся новые обследования. В уже созданных меняются на экране анализа.
              </p>
              <SettingsEditor
                value={draft.default_settings}
                onChange={(next) => setDraft((held) => (held ? { ...held, default_settings: next } : held))}
              />
            </div>
          )}

          {tab === "devices" && (
            <div className="space-y-3">
              <p className="text-sm text-ink-muted">
                BLV BL-CH4 400 программа знает сама. Другие приборы появляются здесь, когда при загрузке вы сопоставляете
                столбцы их файлов.
              </p>
              {draft.profiles.length === 0 ? (
                <p className="text-sm text-ink-muted">Своих приборов пока нет.</p>
              ) : (
                <ul className="space-y-2">
                  {draft.profiles.map((profile) => (
                    <li
                      key={profile.id}
                      className="flex items-center gap-3 rounded-md border border-ink-line/60 px-3 py-2 text-sm"
                    >
                      <span className="min-w-0 flex-1 break-words font-medium text-ink">{profile.name}</span>
                      <span className="shrink-0 text-xs text-ink-muted">
                        часы UTC{offsetHoursLabel(profile.utc_offset_minutes)}
                      </span>
                      <Button kind="ghost" onClick={() => void removeProfile(profile)}>
                        Удалить
                      </Button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}

          {tab === "other" && (
            <div className="space-y-4">
              <Field
                label="Показывать время по поясу, часов от всемирного"
                hint="Москва — 3. Часы прибора пересчитываются из его собственного пояса (у BLV — Пекин, UTC+8)."
              >
                <NumberInput
                  className="max-w-[8rem]"
                  step={0.5}
                  value={draft.display_utc_offset_minutes / 60}
                  onChange={(hours) =>
                    setDraft((held) => (held ? { ...held, display_utc_offset_minutes: hoursToMinutes(hours) } : held))
                  }
                />
              </Field>
              <div>
                <div className="mb-1 text-sm font-medium text-ink">Где хранятся обследования</div>
                <div
                  className="min-h-[2rem] rounded-md border border-ink-line/60 bg-ink-bg px-2.5 py-1.5 font-mono text-xs text-ink"
                  style={{ overflowWrap: "anywhere", wordBreak: "break-all" }}
                  data-testid="store-location"
                >
                  {location}
                </div>
                <p className="mt-1 text-[11px] text-ink-muted">
                  Обычные файлы: копии записей прибора, снимки и описание. Эту папку можно архивировать целиком.
                </p>
              </div>
              <div className="flex items-center gap-3">
                <Button onClick={() => setMapsOpen(true)}>Карты регионов…</Button>
                <span className="text-xs text-ink-muted">Подробные карты субъектов для работы без интернета.</span>
              </div>
            </div>
          )}
        </div>
      </Modal>
      {mapsOpen && <OfflineMapsDialog onClose={() => setMapsOpen(false)} />}
    </>
  );
}
