// data_dir.hpp: the per-user data directory, decided from the environment alone.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace olvix::app {

struct Environment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
};

// The process's own XDG_DATA_HOME and HOME.
Environment process_environment();

// <XDG_DATA_HOME>/<identifier> when it is absolute, else <HOME>/.local/share/<identifier> when
// HOME is absolute; else "unknown path".
std::expected<std::filesystem::path, std::string> data_dir(const Environment& env);

}  // namespace olvix::app
