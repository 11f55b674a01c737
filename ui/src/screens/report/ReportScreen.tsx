// ReportScreen.tsx: placeholder until the screen lands; the frame shows it for the view "report".
import type { MapApiRef } from "../../map/mapApi";

export function ReportScreen({ mapApi }: { mapApi: MapApiRef }) {
  void mapApi;
  return <div className="text-sm text-ink-muted">ReportScreen</div>;
}
