// shell.hpp: the window around the page: one GTK application, one window, one web view.
//
// `run` builds the shell and never returns: the process ends with _exit once the application
// quits, so no detached worker races a static destructor. The release executable and the test
// programs differ only in the configuration they pass.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "olvix/app/assets.hpp"
#include "olvix/app/command.hpp"
#include "olvix/app/updater.hpp"

namespace olvix::app::shell {

struct Config {
  std::span<const Asset> assets;
  std::vector<Command> commands;
  UpdaterSettings updater;
  std::optional<std::filesystem::path> resource_dir;
  std::vector<std::string> map_servers;  // none: the build's map servers
  bool automation = false;  // the WebKitWebDriver build: a granted dialog queue, no single instance
  // Test programs only: told each step of the start ("hidden WxH", "shown WxH", "second-start").
  std::function<void(const std::string&)> trace;
};

// The release configuration: the embedded page, the 31 commands, the update endpoint and key.
Config release_config();

// Builds the shell and runs it; ends the process with the application's status.
[[noreturn]] void run(std::function<Config()> make_config, int argc, char** argv);

}  // namespace olvix::app::shell
