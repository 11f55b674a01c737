// The `photo` scheme: photo://localhost/<site id>/<survey id>/<file name>, the three parts
// percent-encoded together by the page (so the slashes may arrive as %2F) or plainly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "olvix/app/commands/survey.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/text.hpp"

namespace olvix::app::commands::survey {

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// One pass from the left: "%" with two hex digits is that byte; anything else, a "%" without
// two digits after it included, is kept as it is. A "%" that decoding produced is not decoded
// again.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    if (s[pos] == '%' && pos + 2 < s.size()) {
      auto high = hex_digit(s[pos + 1]);
      auto low = hex_digit(s[pos + 2]);
      if (high && low) {
        out.push_back(static_cast<char>(*high << 4 | *low));
        pos += 2;
        continue;
      }
    }
    out.push_back(s[pos]);
  }
  return out;
}

SchemeResponse not_found() { return SchemeResponse{404, {}, {}, {}}; }

// Opens `path` below the store's root one folder at a time, none of them followed if it is a
// link, and the file itself only if it is a regular file and no link: a link placed inside
// `photos`, or a `photos` (or survey, or site) folder that is itself a link, serves nothing
// from outside. The store's root itself may be a link (a data folder moved to another disk).
ServedFile open_beneath(const std::filesystem::path& root, const std::filesystem::path& path) {
  const std::filesystem::path relative = path.lexically_relative(root);
  if (relative.empty() || relative.is_absolute()) return {};
  ServedFile folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
  if (!folder) return {};
  std::filesystem::path name;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (*part == ".." || *part == "." || part->empty()) return {};
    if (std::next(part) == relative.end()) {
      name = *part;
      break;
    }
    ServedFile next(::openat(folder.fd(), part->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), 0);
    if (!next) return {};
    folder = std::move(next);
  }
  // Non-blocking, so a named pipe of that name cannot hold the thread; refused below anyway.
  const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ServedFile file(fd, 0);
  struct stat info {};
  if (!file || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return ServedFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace

SchemeResponse photo_response(const AppState& state, std::string_view raw_path) {
  std::string_view path = raw_path.substr(0, raw_path.find('?'));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string decoded = percent_decode(path);
  // C file functions end a path at NUL: "a.jpg%00x" would open a.jpg, a file the page never
  // asked for. Such a name is refused like one holding a slash.
  if (decoded.find('\0') != std::string::npos) return not_found();
  const std::string text = text::lossy_utf8(decoded);

  const std::string_view all = text;
  const std::size_t first = all.find('/');
  if (first == std::string_view::npos) return not_found();
  const std::size_t second = all.find('/', first + 1);
  if (second == std::string_view::npos) return not_found();
  const std::string_view site_id = all.substr(0, first);
  const std::string_view survey_id = all.substr(first + 1, second - first - 1);
  const std::string_view name = all.substr(second + 1);  // keeps any further slashes

  auto photo = state.store.photo_path(site_id, survey_id, name);
  if (!photo) return not_found();
  ServedFile file = open_beneath(state.store.root(), *photo);
  if (!file) return not_found();
  // No cross-origin header: the page shows photos as images, which need none.
  SchemeResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}};
  response.file = std::move(file);
  return response;
}

}  // namespace olvix::app::commands::survey
