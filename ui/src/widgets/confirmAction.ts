// confirmAction.ts: the question before every deletion or removal.
import { dialogs } from "../platform";

/**
 * The native warning dialog with the OK label and "Отмена"; true only for the OK label. When the
 * native dialog cannot be shown, the web view's own confirmation box asks instead.
 */
export async function confirmAction(question: string, okLabel = "Удалить"): Promise<boolean> {
  try {
    const answer = await dialogs.message(question, {
      title: "Corvanti Olvix",
      kind: "warning",
      okLabel,
      cancelLabel: "Отмена",
    });
    return answer === okLabel;
  } catch {
    return window.confirm(question);
  }
}
