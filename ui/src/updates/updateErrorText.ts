// updateErrorText.ts: the user's message for a failed update check or installation.

// Words of the updater's failures that mean the server could not be reached; "curl" is how the
// shell's HTTP client marks its own error texts.
const NETWORK = ["network", "connect", "dns", "timeout", "curl"];

/** A failure it does not recognise is shown as its own text, unchanged. */
export function updateErrorText(failure: unknown): string {
  const text = failure instanceof Error ? failure.message : String(failure);
  const lower = text.toLowerCase();
  if (NETWORK.some((word) => lower.includes(word))) {
    return "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету.";
  }
  if (text.includes("signature") || text.includes("verif")) {
    return "Подпись обновления неверна. Файл повреждён или подменён — установка отменена.";
  }
  if (
    text.includes("fallback platforms") ||
    /platforms.*object/s.test(text) ||
    /no.*platform/s.test(text)
  ) {
    return "Для вашей системы обновление пока не выложено.";
  }
  return text;
}
