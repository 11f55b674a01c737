// dialogs.tsx: the two small dialogs of the sites screen: editing a site and creating a survey.
// A failure stays inside the dialog in red, with the user's input kept; a success closes it.
import { useState } from "react";
import { errorText, invoke } from "../../platform";
import type { SiteObject, Survey } from "../../records";
import { Button, Field, INPUT_CLASS, Modal, TextInput } from "../../widgets";

const two = (n: number) => String(n).padStart(2, "0");

/** The date on the computer's own clock as YYYY-MM-DD (not the UTC date, which differs at night). */
export function localDate(now: Date = new Date()): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

export function ObjectDialog({ site, onClose, onSaved }: { site: SiteObject; onClose: () => void; onSaved: () => void }) {
  const [working, setWorking] = useState<SiteObject>(site);
  const [error, setError] = useState<string | null>(null);
  const change = (key: "name" | "location" | "owner" | "notes", text: string) =>
    setWorking((held) => ({ ...held, [key]: text }));

  const save = async () => {
    try {
      // The whole record goes back: keys this dialog does not edit (`created`) as they came.
      await invoke<null>("object_save", { object: working });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    onSaved();
  };

  return (
    <Modal
      title="Объект"
      onClose={onClose}
      onSubmit={() => void save()}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" onClick={() => void save()}>
            Сохранить
          </Button>
        </>
      }
    >
      <div className="space-y-3">
        <Field label="Название">
          <TextInput value={working.name} onChange={(e) => change("name", e.target.value)} />
        </Field>
        <Field label="Местоположение" hint="Адрес, район, километр трассы — попадёт в акт.">
          <TextInput value={working.location} onChange={(e) => change("location", e.target.value)} />
        </Field>
        <Field label="Владелец или эксплуатирующая организация">
          <TextInput value={working.owner} onChange={(e) => change("owner", e.target.value)} />
        </Field>
        <Field label="Заметки">
          <textarea
            className={`${INPUT_CLASS} min-h-[80px]`}
            value={working.notes}
            onChange={(e) => change("notes", e.target.value)}
          />
        </Field>
        {error !== null && <p className="whitespace-pre-wrap break-words text-sm text-red-700">{error}</p>}
      </div>
    </Modal>
  );
}

export function NewSurveyDialog({
  site,
  onClose,
  onCreated,
}: {
  site: SiteObject;
  onClose: () => void;
  onCreated: (survey: Survey) => void;
}) {
  const [date, setDate] = useState(() => localDate());
  const [title, setTitle] = useState("");
  const [error, setError] = useState<string | null>(null);

  const create = async () => {
    let survey: Survey;
    try {
      survey = await invoke<Survey>("survey_create", { objectId: site.id, date, title });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    onCreated(survey);
  };

  return (
    <Modal
      // A long unbroken site name wraps inside the dialog instead of running past it.
      title={<span className="[overflow-wrap:anywhere]">{`Новое обследование — ${site.name}`}</span>}
      onClose={onClose}
      onSubmit={date === "" ? undefined : () => void create()}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" disabled={date === ""} onClick={() => void create()}>
            Создать и загрузить данные
          </Button>
        </>
      }
    >
      <div className="space-y-3">
        <Field label="Дата обследования">
          <TextInput type="date" value={date} onChange={(e) => setDate(e.target.value)} />
        </Field>
        <Field label="Название" hint="Необязательно: «плановое», «повторное после ремонта».">
          <TextInput value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        {error !== null && <p className="whitespace-pre-wrap break-words text-sm text-red-700">{error}</p>}
      </div>
    </Modal>
  );
}
