// Listing a memory card: which files under a folder are logs and which are photos.
#include "olvix/core/import.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "olvix/core/text.hpp"

namespace olvix::import {
namespace fs = std::filesystem;

namespace {

enum class Kind : std::uint8_t { other, log, photo };

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The part after the last full stop; a name whose only full stop is its first character (a
// dot file) or that has none has no extension.
Kind kind_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Kind::other;
  const std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return Kind::other;
  std::string lower(extension);
  for (char& c : lower) c = ascii_lower(c);
  if (lower == "csv" || lower == "txt") return Kind::log;
  if (lower == "jpg" || lower == "jpeg") return Kind::photo;
  return Kind::other;
}

// The depth limit is also what ends a walk through a link that points back up the tree.
std::error_code walk(const fs::path& folder, unsigned depth, Found& found) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().native();
    if (!name.empty() && name.front() == '.' && text::is_valid_utf8(name)) continue;
    // Follows links; an entry whose target cannot be examined (a dangling link) is no folder.
    std::error_code status_ec;
    if (fs::is_directory(path, status_ec)) {
      if (depth < max_depth)
        if (auto failed = walk(path, depth + 1, found)) return failed;
      continue;
    }
    switch (kind_of(name)) {
      case Kind::log: found.logs.push_back(path); break;
      case Kind::photo: found.photos.push_back(path); break;
      case Kind::other: break;
    }
  }
  return ec;
}

}  // namespace

std::expected<Found, std::error_code> collect(const fs::path& folder) {
  Found found;
  if (auto failed = walk(folder, 0, found)) return std::unexpected(failed);
  // path's operator< compares component by component, so "a/b" sorts before "a-b".
  std::ranges::sort(found.logs);
  std::ranges::sort(found.photos);
  return found;
}

}  // namespace olvix::import
