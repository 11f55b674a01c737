// ObjectsScreen.tsx: placeholder until the screen lands; the frame shows it for the view "objects".
export function ObjectsScreen() {
  return <div className="text-sm text-ink-muted">ObjectsScreen</div>;
}
