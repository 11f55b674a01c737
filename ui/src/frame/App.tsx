// App.tsx: the page's frame: the agreement gate, then the header with the steps, the update
// banner, the breadcrumb, the error banner, the current screen and the footer.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { MapApi } from "../map/mapApi";
import { AnalysisScreen } from "../screens/analysis/AnalysisScreen";
import { DataScreen } from "../screens/data/DataScreen";
import { EulaScreen } from "../screens/eula/EulaScreen";
import { ObjectsScreen } from "../screens/objects/ObjectsScreen";
import { ReportScreen } from "../screens/report/ReportScreen";
import { SettingsDialog } from "../screens/settings/SettingsDialog";
import { loadPrefs, setView } from "../state/actions";
import { useApp } from "../state/store";
import { UpdateBanner } from "../updates/UpdateBanner";
import { useUpdater } from "../updates/useUpdater";
import { AboutDialog } from "./AboutDialog";
import { Breadcrumb } from "./Breadcrumb";
import { ErrorBanner } from "./ErrorBanner";
import { Footer } from "./Footer";
import { StepNav } from "./StepNav";

export function App() {
  const updater = useUpdater();
  const [accepted, setAccepted] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const mapApi = useRef<MapApi | null>(null);
  const main = useRef<HTMLElement>(null);

  const view = useApp((s) => s.view);
  const error = useApp((s) => s.error);
  const isBusy = useApp((s) => s.isBusy);
  const survey = useApp((s) => s.survey);
  const hasPrefs = useApp((s) => s.prefs !== null);

  useEffect(() => {
    if (accepted && !hasPrefs) void loadPrefs();
    // Once per acceptance: a failed load shows its error and is not retried in a loop.
  }, [accepted]);

  // A new screen starts at its top: the scrolling area is shared by all four, and the act must
  // not open scrolled down to where the sites list was left.
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [view]);

  if (!accepted) return <EulaScreen onAccepted={() => setAccepted(true)} />;

  return (
    <div className="flex h-screen flex-col bg-ink-bg text-ink">
      <header className="flex items-center justify-between gap-6 bg-brand px-6 py-3">
        <div className="flex items-center gap-4">
          <img src="/logo.svg" alt="Corvanti" className="h-9" />
          <span className="h-8 w-px bg-white/30" />
          <div>
            <div className="text-base font-bold text-white">Olvix</div>
            <div className="text-xs text-brand-tint">Данные газоанализаторов</div>
          </div>
        </div>
        <StepNav
          current={view}
          hasSurvey={survey !== null}
          hasFlights={(survey?.flights.length ?? 0) > 0}
          onGo={setView}
        />
      </header>
      <UpdateBanner
        stage={updater.stage}
        version={updater.version}
        notes={updater.notes}
        progress={updater.progress}
        error={updater.error}
        busyWithWork={isBusy}
        onInstall={updater.install}
        onRestart={updater.restart}
        onDismiss={updater.dismiss}
      />
      <main ref={main} className="min-h-0 flex-1 overflow-y-auto">
        <div className={`mx-auto w-full px-6 py-5 ${view === "analysis" || view === "report" ? "max-w-[1600px]" : "max-w-5xl"}`}>
          {survey && view !== "objects" && <Breadcrumb survey={survey} />}
          {error !== null && <ErrorBanner error={error} />}
          {view === "objects" && <ObjectsScreen />}
          {view === "data" && <DataScreen />}
          {view === "analysis" && <AnalysisScreen mapApi={mapApi} />}
          {view === "report" && <ReportScreen mapApi={mapApi} />}
        </div>
      </main>
      <Footer
        stage={updater.stage}
        onCheck={updater.check}
        onSettings={() => setSettingsOpen(true)}
        onAbout={() => setAboutOpen(true)}
      />
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} />}
    </div>
  );
}
