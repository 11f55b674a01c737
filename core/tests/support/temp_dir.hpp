// temp_dir.hpp: a fresh folder under the system's temporary directory, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace olvix::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace olvix::testing
