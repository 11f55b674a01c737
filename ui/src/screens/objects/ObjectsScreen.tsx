// ObjectsScreen.tsx: the surveyed sites, each with its routes and its surveys. From here the user
// creates, edits and deletes sites and surveys, opens a survey and loads route files.
import { memo, startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatDate, plural } from "../../format";
import { errorText, invoke } from "../../platform";
import type { ObjectEntry, SiteObject, SurveyBrief } from "../../records";
import { openSurvey, setError } from "../../state/actions";
import { Button, Card, Field, TextInput, confirmAction } from "../../widgets";
import { NewSurveyDialog, ObjectDialog } from "./dialogs";
import { RouteStrip } from "./RouteStrip";

/** The question before a site goes, by the number of its surveys. */
export function siteDeleteQuestion(name: string, surveys: number): string {
  if (surveys === 0) return `Удалить объект «${name}»?`;
  const word = plural(surveys, "обследование", "обследования", "обследований");
  return `Удалить объект «${name}» и ${surveys} ${word} вместе с загруженными файлами и снимками? Это не отменить.`;
}

/** What the search looks through: name, location and owner joined by single spaces, lower-cased. */
export function searchText(site: SiteObject): string {
  return `${site.name} ${site.location} ${site.owner}`.toLowerCase();
}

/** The entries whose search text holds the trimmed, lower-cased query, in their order. */
export function filterEntries(entries: ObjectEntry[], query: string): ObjectEntry[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return entries;
  return entries.filter((entry) => searchText(entry.object).includes(needle));
}

/**
 * How many cards the first paint holds: cards until about this many table rows. A site of twenty
 * surveys is a screenful; the rest of a long list follows in an interruptible background render.
 */
const FIRST_PAINT_ROWS = 80;

export function firstPaintCount(entries: ObjectEntry[]): number {
  let rows = 0;
  for (let i = 0; i < entries.length; ++i) {
    rows += entries[i]!.surveys.length + 4;
    if (rows > FIRST_PAINT_ROWS) return Math.max(1, i);
  }
  return entries.length;
}

export function ObjectsScreen() {
  const [entries, setEntries] = useState<ObjectEntry[] | null>(null);
  const [name, setName] = useState("");
  const [editing, setEditing] = useState<SiteObject | null>(null);
  const [surveyFor, setSurveyFor] = useState<SiteObject | null>(null);
  const [query, setQuery] = useState("");

  const load = useCallback(async () => {
    try {
      const answer = await invoke<ObjectEntry[]>("objects_list");
      setEntries(answer);
      // With the field gone a text typed earlier would filter unseen and could not be cleared.
      if (answer.length <= 3) setQuery("");
    } catch (failure) {
      // The entries on screen stay.
      setError(errorText(failure));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const create = async () => {
    if (name.trim() === "") return;
    let site: SiteObject;
    try {
      // The command trims the name itself.
      site = await invoke<SiteObject>("object_create", { name });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    setName("");
    await load();
    setSurveyFor(site);
  };

  const removeSite = useCallback(
    async (entry: ObjectEntry) => {
      if (!(await confirmAction(siteDeleteQuestion(entry.object.name, entry.surveys.length), "Удалить"))) return;
      try {
        await invoke<null>("object_delete", { id: entry.object.id });
      } catch (failure) {
        setError(errorText(failure));
        return;
      }
      await load();
    },
    [load],
  );

  const removeSurvey = useCallback(
    async (site: SiteObject, survey: SurveyBrief) => {
      const question = `Удалить обследование ${formatDate(survey.date)} вместе с загруженными файлами и снимками? Это не отменить.`;
      if (!(await confirmAction(question, "Удалить"))) return;
      try {
        await invoke<null>("survey_delete", { objectId: site.id, surveyId: survey.id });
      } catch (failure) {
        setError(errorText(failure));
        return;
      }
      await load();
    },
    [load],
  );

  // A card the search leaves out is hidden, not dropped: taking hundreds of cards out of the
  // page and putting them back costs far more than flipping the `hidden` flag of their box, and
  // the card inside is not drawn again (a card shown again redraws its heading and route line,
  // never its survey table).
  const matching = useMemo(() => {
    if (!entries) return null;
    const found = filterEntries(entries, query);
    return found === entries ? null : new Set(found.map((entry) => entry.object.id));
  }, [entries, query]);
  // The first answer paints a screenful of cards, then the whole list in an interruptible
  // background render.
  const [full, setFull] = useState(false);
  useEffect(() => {
    if (entries !== null && !full) startTransition(() => setFull(true));
  }, [entries, full]);
  // Each card counts the times the search showed it again: its route line reloads on a new
  // count, and a card that only hides keeps its count, so hiding draws nothing inside it.
  const showings = useRef(new Map<string, { visible: boolean; count: number }>());
  const counts = useMemo(() => {
    const next = new Map<string, number>();
    for (const entry of entries ?? []) {
      const id = entry.object.id;
      const visible = matching === null || matching.has(id);
      const held = showings.current.get(id) ?? { visible: true, count: 0 };
      const count = visible && !held.visible ? held.count + 1 : held.count;
      showings.current.set(id, { visible, count });
      next.set(id, count);
    }
    return next;
  }, [entries, matching]);
  const all = entries ?? [];
  const shown = full ? all : all.slice(0, firstPaintCount(all));

  return (
    <div className="space-y-4">
      <Card className="p-4">
        <div className="flex flex-wrap items-end gap-3">
          <Field label="Новый объект" className="min-w-64 flex-1">
            <TextInput
              placeholder="Например: газопровод Колпино — Ям-Ижора, км 3–7"
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") void create();
              }}
            />
          </Field>
          <Button kind="primary" disabled={name.trim() === ""} onClick={() => void create()}>
            Создать объект
          </Button>
          {entries !== null && entries.length > 3 && (
            <Field label="Поиск" className="w-64">
              <TextInput placeholder="название, адрес" value={query} onChange={(e) => setQuery(e.target.value)} />
            </Field>
          )}
        </div>
      </Card>

      {entries === null && <p className="text-sm text-ink-muted">Загрузка…</p>}

      {entries !== null && entries.length === 0 && (
        <Card className="p-6">
          <h2 className="text-base font-semibold text-ink">Объектов пока нет</h2>
          <p className="mt-1 text-sm text-ink-muted">
            Объект — то, что обследуется не один раз: газопровод, площадка, полигон. Создайте объект, затем обследование
            и загрузите в него папку с карты памяти прибора.
          </p>
        </Card>
      )}

      {shown.map((entry) => {
        const visible = matching === null || matching.has(entry.object.id);
        return (
          <div key={entry.object.id} hidden={!visible} data-testid={`site-${entry.object.id}`}>
            <SiteCard
              entry={entry}
              showing={counts.get(entry.object.id) ?? 0}
              onNewSurvey={setSurveyFor}
              onEdit={setEditing}
              onDelete={removeSite}
              onDeleteSurvey={removeSurvey}
            />
          </div>
        );
      })}

      {editing && (
        <ObjectDialog
          site={editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            void load();
          }}
        />
      )}
      {surveyFor && (
        <NewSurveyDialog
          site={surveyFor}
          onClose={() => setSurveyFor(null)}
          onCreated={(survey) => {
            setSurveyFor(null);
            void openSurvey(survey.object_id, survey.id, "data");
          }}
        />
      )}
    </div>
  );
}

interface SiteCardProps {
  entry: ObjectEntry;
  /** How many times the search showed the card again after hiding it. */
  showing: number;
  onNewSurvey: (site: SiteObject) => void;
  onEdit: (site: SiteObject) => void;
  onDelete: (entry: ObjectEntry) => Promise<void>;
  onDeleteSurvey: (site: SiteObject, survey: SurveyBrief) => Promise<void>;
}

// One card a site; a keystroke in the search redraws only the cards that appear or go.
const SiteCard = memo(function SiteCard({ entry, showing, onNewSurvey, onEdit, onDelete, onDeleteSurvey }: SiteCardProps) {
  const site = entry.object;
  const where = [site.location, site.owner].filter((text) => text !== "").join(" · ");
  return (
    <Card className="p-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-ink [overflow-wrap:anywhere]">{site.name}</h2>
          <p className="text-sm text-ink-muted [overflow-wrap:anywhere]">{where === "" ? "Местоположение не указано" : where}</p>
        </div>
        <div className="flex shrink-0 gap-2">
          <Button kind="primary" onClick={() => onNewSurvey(site)}>
            Новое обследование
          </Button>
          <Button onClick={() => onEdit(site)}>Изменить</Button>
          <Button kind="danger" onClick={() => void onDelete(entry)}>
            Удалить
          </Button>
        </div>
      </div>
      <div className="mt-2">
        <RouteStrip objectId={site.id} showing={showing} />
      </div>
      <SurveyTable site={site} surveys={entry.surveys} onDeleteSurvey={onDeleteSurvey} />
    </Card>
  );
});

// The surveys of a site, drawn again only when they change.
const SurveyTable = memo(function SurveyTable({
  site,
  surveys,
  onDeleteSurvey,
}: {
  site: SiteObject;
  surveys: SurveyBrief[];
  onDeleteSurvey: (site: SiteObject, survey: SurveyBrief) => Promise<void>;
}) {
  return surveys.length === 0 ? (
    <p className="mt-3 text-sm text-ink-muted">Обследований пока нет.</p>
  ) : (
    <table className="mt-3 w-full table-fixed text-sm">
      <thead>
        <tr className="border-b border-ink-line/60 text-left text-xs text-ink-muted">
          <th className="w-28 py-1 font-medium">Дата</th>
          <th className="py-1 font-medium">Обследование</th>
          <th className="w-20 py-1 text-right font-medium">Полётов</th>
          <th className="w-20 py-1 text-right font-medium">Снимков</th>
          <th className="w-44 py-1" />
        </tr>
      </thead>
      <tbody>
        {surveys.map((survey) => (
          <tr key={survey.id} className="border-b border-ink-line/30 last:border-0">
            <td className="py-1">{formatDate(survey.date)}</td>
            <td className="py-1 [overflow-wrap:anywhere]">
              {survey.title === "" ? <span className="text-ink-muted">без названия</span> : survey.title}
            </td>
            <td className="py-1 text-right tabular-nums">{survey.flights}</td>
            <td className="py-1 text-right tabular-nums">{survey.photos}</td>
            <td className="py-1 text-right">
              <Button
                kind="ghost"
                className="px-2 py-0.5"
                onClick={() => void openSurvey(site.id, survey.id, survey.flights > 0 ? "analysis" : "data")}
              >
                Открыть
              </Button>
              <Button kind="ghost" className="px-2 py-0.5" onClick={() => void onDeleteSurvey(site, survey)}>
                Удалить
              </Button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
});
