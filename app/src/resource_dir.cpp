#include "olvix/app/resource_dir.hpp"

#include <system_error>

#include "olvix/app/identity.hpp"

namespace olvix::app {

std::optional<std::filesystem::path> resource_dir_of(const std::filesystem::path& executable) {
  if (!executable.is_absolute()) return std::nullopt;
  auto dir = executable.parent_path().parent_path() / "share" / package_name;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

std::optional<std::filesystem::path> process_resource_dir() {
  std::error_code ec;
  // Still the old path when the updater has replaced the file since the start (the kernel then
  // appends " (deleted)" to the name, which the folder above it does not change).
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return resource_dir_of(exe);
}

}  // namespace olvix::app
