// ErrorBanner.tsx: a failed command's text, as the command gave it, until closed.
import { setError } from "../state/actions";
import { CloseButton } from "../widgets";

export function ErrorBanner({ error }: { error: string }) {
  return (
    <div role="alert" className="mb-4 flex gap-3 overflow-hidden rounded-lg border border-red-200 bg-white shadow-sm">
      <div className="w-1 shrink-0 bg-red-600" />
      <svg viewBox="0 0 20 20" width="20" height="20" className="mt-3 shrink-0 text-red-600" aria-hidden="true">
        <circle cx="10" cy="10" r="9" fill="currentColor" />
        <path d="M10 5v6" stroke="white" strokeWidth="2" strokeLinecap="round" />
        <circle cx="10" cy="14.5" r="1.2" fill="white" />
      </svg>
      <div className="min-w-0 flex-1 py-3">
        <div className="text-sm font-semibold text-red-700">Ошибка</div>
        <div className="whitespace-pre-wrap break-words text-sm text-ink">{error}</div>
      </div>
      <CloseButton className="m-2" onClick={() => setError(null)} />
    </div>
  );
}
