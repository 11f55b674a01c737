// version.mjs: the application's version, read from the one place it is set: the CMake project.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const cmakeLists = fileURLToPath(new URL("../../CMakeLists.txt", import.meta.url));

/** The VERSION of `project(olvix …)`; CMake passes the same value in OLVIX_VERSION. */
export function appVersion() {
  if (process.env.OLVIX_VERSION) return process.env.OLVIX_VERSION;
  const text = readFileSync(cmakeLists, "utf8");
  const found = /project\(\s*olvix\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)/i.exec(text);
  if (!found) throw new Error(`no project(olvix VERSION x.y.z) in ${cmakeLists}`);
  return found[1];
}
