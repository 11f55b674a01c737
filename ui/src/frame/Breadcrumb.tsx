// Breadcrumb.tsx: the way back to the sites from an open survey.
import { closeSurvey } from "../state/actions";
import { formatDate } from "../format";
import type { Survey } from "../records";

export function Breadcrumb({ survey }: { survey: Survey }) {
  return (
    <div className="mb-4 flex items-center gap-2 text-sm text-ink-muted">
      <button type="button" className="text-brand-accent hover:underline" onClick={closeSurvey}>
        ← Объекты
      </button>
      <span>/</span>
      <span className="text-ink">
        Обследование {formatDate(survey.date)}
        {survey.title ? ` · ${survey.title}` : null}
      </span>
    </div>
  );
}
