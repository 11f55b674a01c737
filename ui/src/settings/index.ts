export { SettingsEditor, SETTINGS_FIELDS, withField, type SettingsEditorProps } from "./SettingsEditor";
export { ThresholdsDialog, type ThresholdsDialogProps } from "./ThresholdsDialog";
