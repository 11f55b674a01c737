// debian.mjs: unpacks Debian packages into a temporary folder without installing them, so that
// the asset tools read fonts and Natural Earth data from the distribution's own files.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** Stops the tool with a message and a non-zero status. */
export function fail(message) {
  process.stderr.write(`error: ${message}\n`);
  process.exit(1);
}

function run(command, args, cwd) {
  try {
    return execFileSync(command, args, { cwd, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (error) {
    const said = (error.stderr || error.message || "").toString().trim();
    fail(`${command} ${args.join(" ")} failed: ${said}`);
  }
}

/**
 * Downloads the named packages with `apt-get download` and unpacks each with `dpkg-deb -x` into
 * one fresh folder. Returns {root, versions, remove}: `root` is the unpacked tree, `versions`
 * maps a package to its Debian version, `remove()` deletes the folder.
 */
export function unpackPackages(names) {
  const work = mkdtempSync(join(tmpdir(), "olvix-assets-"));
  // `fail` ends the process at once, past any finally: the folder goes on exit either way.
  const remove = () => rmSync(work, { recursive: true, force: true });
  process.on("exit", remove);
  const debs = join(work, "debs");
  const root = join(work, "root");
  run("mkdir", ["-p", debs, root]);
  run("apt-get", ["download", "-q", ...names], debs);
  const versions = {};
  for (const name of names) {
    const file = readdirSync(debs).find((f) => f.startsWith(`${name}_`) && f.endsWith(".deb"));
    if (!file) fail(`package ${name} was not downloaded (is it known to apt? run apt-get update)`);
    versions[name] = run("dpkg-deb", ["-f", join(debs, file), "Version"], debs).trim();
    run("dpkg-deb", ["-x", join(debs, file), root], debs);
  }
  return {
    root,
    versions,
    remove,
  };
}

/** The path of `relative` inside the unpacked tree; stops the tool when it is missing. */
export function requireFile(root, relative, what) {
  const path = join(root, relative);
  if (!existsSync(path)) fail(`${what} is missing: no ${relative} in the unpacked packages`);
  return path;
}
