// AnalysisScreen.tsx: placeholder until the screen lands; the frame shows it for the view "analysis".
import type { MapApiRef } from "../../map/mapApi";

export function AnalysisScreen({ mapApi }: { mapApi: MapApiRef }) {
  void mapApi;
  return <div className="text-sm text-ink-muted">AnalysisScreen</div>;
}
