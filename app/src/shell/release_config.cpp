// release_config.cpp: the configuration the shipped program runs with.
#include <unistd.h>

#include "olvix/app/dispatch.hpp"
#include "shell.hpp"

#ifndef OLVIX_UPDATE_ENDPOINT
#error "OLVIX_UPDATE_ENDPOINT is a build setting"
#endif
#ifndef OLVIX_UPDATE_PUBKEY
#error "OLVIX_UPDATE_PUBKEY is a build setting"
#endif
#ifndef OLVIX_RESOURCE_DIR
#error "OLVIX_RESOURCE_DIR is a build setting"
#endif

namespace olvix::app::shell {

namespace {
// Beside the executable when installed; the source tree's folder in a build tree.
std::optional<std::filesystem::path> resource_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = exe.parent_path() / "resources";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  std::filesystem::path built(OLVIX_RESOURCE_DIR);
  if (std::filesystem::is_directory(built, ec)) return built;
  return std::nullopt;
}
}  // namespace

Config release_config() {
  Config config;
  config.assets = embedded_assets();
  config.commands = command_table();
  config.updater.endpoint = OLVIX_UPDATE_ENDPOINT;
  config.updater.pubkey = OLVIX_UPDATE_PUBKEY;
  config.resource_dir = resource_dir();
#ifdef OLVIX_AUTOMATION_BUILD
  config.automation = true;
#endif
  return config;
}

}  // namespace olvix::app::shell
