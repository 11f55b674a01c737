import { describe, expect, it } from "vitest";
import { updateErrorText } from "./updateErrorText";

const NETWORK = "Не удалось связаться с сервером обновлений. Проверьте подключение к интернету.";
const SIGNATURE = "Подпись обновления неверна. Файл повреждён или подменён — установка отменена.";
const PLATFORM = "Для вашей системы обновление пока не выложено.";

describe("updateErrorText", () => {
  it.each([
    ["error sending request: tcp connect error: Connection refused (os error 111)", NETWORK],
    ["DNS error", NETWORK],
    ["Network is unreachable", NETWORK],
    ["operation TIMEOUT after 30000 ms", NETWORK],
    ["curl: (6) Could not resolve host: updates.example", NETWORK],
    ["The signature verification failed", SIGNATURE],
    ["could not verify the update file", SIGNATURE],
    ['None of the fallback platforms `["linux-x86_64"]` were found in the response `platforms` object', PLATFORM],
    ["the platforms list has no linux object", PLATFORM],
    ["no release for this platform", PLATFORM],
    ["Could not fetch a valid release JSON from the remote", "Could not fetch a valid release JSON from the remote"],
    ["<b>сервер</b> ответил 500", "<b>сервер</b> ответил 500"],
  ])("%j", (failure, message) => {
    expect(updateErrorText(failure)).toBe(message);
  });

  it("takes an Error's message", () => {
    expect(updateErrorText(new Error("DNS error"))).toBe(NETWORK);
  });
});
