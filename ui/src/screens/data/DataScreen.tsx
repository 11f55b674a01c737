// DataScreen.tsx: placeholder until the screen lands; the frame shows it for the view "data".
export function DataScreen() {
  return <div className="text-sm text-ink-muted">DataScreen</div>;
}
