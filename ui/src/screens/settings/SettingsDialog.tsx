// SettingsDialog.tsx: placeholder until the settings dialog lands; the footer's "Настройки" opens it.
import { Modal } from "../../widgets";

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  return <Modal title="Настройки" onClose={onClose} />;
}
