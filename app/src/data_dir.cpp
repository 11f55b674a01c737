#include "olvix/app/data_dir.hpp"

#include <cstdlib>

#include "olvix/app/identity.hpp"

namespace olvix::app {

namespace {
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool usable(const std::optional<std::string>& value) {
  // The XDG rule: a relative value is invalid and is ignored.
  return value && !value->empty() && std::filesystem::path(*value).is_absolute();
}
}  // namespace

Environment process_environment() { return Environment{variable("XDG_DATA_HOME"), variable("HOME")}; }

std::expected<std::filesystem::path, std::string> data_dir(const Environment& env) {
  if (usable(env.xdg_data_home)) return std::filesystem::path(*env.xdg_data_home) / app_identifier;
  if (usable(env.home)) return std::filesystem::path(*env.home) / ".local" / "share" / app_identifier;
  return std::unexpected(std::string("unknown path"));
}

}  // namespace olvix::app
