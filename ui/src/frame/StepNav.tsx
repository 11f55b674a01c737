// StepNav.tsx: the four steps of the work in the header; the current one is never a button.
import type { View } from "../records";

export const STEPS: ReadonlyArray<{ key: View; label: string }> = [
  { key: "objects", label: "Объект" },
  { key: "data", label: "Данные" },
  { key: "analysis", label: "Анализ" },
  { key: "report", label: "Акт" },
];

export interface StepNavProps {
  current: View;
  hasSurvey: boolean;
  hasFlights: boolean;
  onGo: (view: View) => void;
}

export function stepEnabled(step: View, hasSurvey: boolean, hasFlights: boolean): boolean {
  if (step === "objects") return true;
  if (step === "data") return hasSurvey;
  return hasSurvey && hasFlights;
}

export function StepNav({ current, hasSurvey, hasFlights, onGo }: StepNavProps) {
  const c = STEPS.findIndex((step) => step.key === current);
  return (
    <nav aria-label="Шаги" className="flex items-center">
      {STEPS.map((step, k) => {
        const isCurrent = k === c;
        const done = k < c;
        const enabled = stepEnabled(step.key, hasSurvey, hasFlights);
        return (
          <div key={step.key} className="flex items-center">
            {k > 0 && <span aria-hidden="true" className={`mx-2 h-px w-6 ${done ? "bg-brand-accent" : "bg-white/20"}`} />}
            <button
              type="button"
              data-step={step.key}
              data-done={done || undefined}
              aria-current={isCurrent ? "step" : undefined}
              disabled={!enabled || isCurrent}
              onClick={() => onGo(step.key)}
              className={`flex items-center gap-2 rounded-full px-1.5 py-1 text-sm disabled:cursor-default ${
                enabled ? "" : "opacity-40"
              } ${isCurrent ? "text-white" : "text-brand-tint hover:enabled:text-white"}`}
            >
              <span
                className={`flex h-6 w-6 items-center justify-center rounded-full text-xs font-semibold ${
                  isCurrent ? "bg-brand-accent text-white" : done ? "bg-brand-accent/60 text-white" : "border border-white/40"
                }`}
              >
                {done ? "✓" : k + 1}
              </span>
              <span>{step.label}</span>
            </button>
          </div>
        );
      })}
    </nav>
  );
}
