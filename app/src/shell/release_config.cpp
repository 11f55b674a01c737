// release_config.cpp: the configuration the shipped program runs with.
#include "olvix/app/dispatch.hpp"
#include "olvix/app/resource_dir.hpp"
#include "shell.hpp"

#ifndef OLVIX_UPDATE_ENDPOINT
#error "OLVIX_UPDATE_ENDPOINT is a build setting"
#endif
#ifndef OLVIX_UPDATE_PUBKEY
#error "OLVIX_UPDATE_PUBKEY is a build setting"
#endif

namespace olvix::app::shell {

Config release_config() {
  Config config;
  config.assets = embedded_assets();
  config.commands = command_table();
  config.updater.endpoint = OLVIX_UPDATE_ENDPOINT;
  config.updater.pubkey = OLVIX_UPDATE_PUBKEY;
  // The install prefix's share/corvanti-olvix, which the build mirrors beside its executables.
  config.resource_dir = process_resource_dir();
#ifdef OLVIX_AUTOMATION_BUILD
  config.automation = true;
#endif
  return config;
}

}  // namespace olvix::app::shell
