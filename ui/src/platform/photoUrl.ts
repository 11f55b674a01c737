// photoUrl.ts: the address of a survey photo in the `photo` scheme.
import { fileSrc } from "./index";

/** photo://localhost/ and "site/survey/file" as one URI component: the slashes become "%2F". */
export function photoUrl(objectId: string, surveyId: string, fileName: string): string {
  return fileSrc("photo", `${objectId}/${surveyId}/${fileName}`);
}
