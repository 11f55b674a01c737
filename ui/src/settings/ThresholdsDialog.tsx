// ThresholdsDialog.tsx: the open survey's settings in `SettingsEditor`, over a working copy. It
// only collects the choice; whoever opened it stores the settings and closes it.
import { useState } from "react";
import type { AnalysisSettings } from "../records";
import { Button, Modal } from "../widgets";
import { SettingsEditor } from "./SettingsEditor";

export interface ThresholdsDialogProps {
  initial: AnalysisSettings;
  onClose: () => void;
  /** The edited settings, and whether new surveys should take them too. */
  onApply: (settings: AnalysisSettings, forNewSurveys: boolean) => void;
}

export function ThresholdsDialog({ initial, onClose, onApply }: ThresholdsDialogProps) {
  const [working, setWorking] = useState<AnalysisSettings>(initial);
  const [forNew, setForNew] = useState(false);
  return (
    <Modal
      title="Пороги и фильтр обследования"
      wide
      onClose={onClose}
      onSubmit={() => onApply(working, forNew)}
      footer={
        <>
          <label className="mr-auto flex items-center gap-2 text-sm text-ink">
            <input type="checkbox" checked={forNew} onChange={(event) => setForNew(event.target.checked)} />
            использовать и для новых обследований
          </label>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" onClick={() => onApply(working, forNew)}>
            Применить
          </Button>
        </>
      }
    >
      <SettingsEditor value={working} onChange={setWorking} />
    </Modal>
  );
}
