// maps_import.cpp: region files from the user's drive into the maps folder, checked against
// the regions.json beside them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "answers.hpp"
#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/app/commands/maps_download.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"

namespace olvix::app::commands::maps {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int code) { return system_text(std::error_code(code, std::generic_category())); }

// The stem: the name without its last extension; a name without a dot, or whose only dot
// leads, is its own stem.
std::string stem_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// The path with trailing separators and "." steps dropped, so its parent is the file's folder.
fs::path trimmed(const fs::path& path) {
  std::string s = path.string();
  for (;;) {
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    else if (s.size() > 2 && s.ends_with("/.")) s.resize(s.size() - 2);
    else break;
  }
  return s;
}

std::optional<std::string> expected_checksum(const fs::path& source, const std::string& name) {
  auto bytes = file::read(trimmed(source).parent_path() / "regions.json", max_catalog_bytes + 1);
  if (!bytes || bytes->size() > max_catalog_bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  auto catalog = read_catalog(*bytes);
  if (!catalog) return std::nullopt;
  for (const auto& region : catalog->regions)
    if (region.file == name) return region.sha256;
  return std::nullopt;
}

// The part file made anew (mode 0666 less the umask, whatever the source's mode was: a copy
// from a read-only drive must not leave a part that blocks every later download), then the
// bytes copied in the kernel where it can.
std::expected<void, std::string> copy_to_part(const fs::path& source, const fs::path& part) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::unexpected(errno_text(errno));
  struct Close {
    int fd;
    ~Close() {
      if (fd >= 0) ::close(fd);
    }
  } in_guard{in};
  if (::unlink(part.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text(errno));
  const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return std::unexpected(errno_text(errno));
  Close out_guard{out};
  bool kernel_copy = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n = -1;
    if (kernel_copy) {
      n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(std::size_t{1} << 20);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0) {
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(n)) {
          const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n) - done);
          if (w < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text(errno));
          }
          done += static_cast<std::size_t>(w);
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
  }
  out_guard.fd = -1;
  if (::close(out) != 0) return std::unexpected(errno_text(errno));
  return {};
}

// The step that copies, checks and renames one file.
std::expected<void, std::string> install_copy(const fs::path& part, const fs::path& source, const fs::path& installed,
                                              const std::optional<std::string>& checksum) {
  std::error_code ec;
  fs::create_directories(part.parent_path(), ec);
  if (ec) return std::unexpected(system_text(ec));
  if (auto copied = copy_to_part(source, part); !copied) return copied;
  if (checksum) {
    auto digest = sha256_file(part);
    if (!digest) return std::unexpected(std::move(digest).error());
    if (!checksum_matches(*digest, *checksum)) {
      (void)::unlink(part.c_str());
      return std::unexpected(std::string("не сходится контрольная сумма — файл повреждён"));
    }
  }
  if (::rename(part.c_str(), installed.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

// Holds the id in `Maps::imports` from the forget to the rename.
struct ImportEntry {
  Maps& maps;
  std::string id;
  ~ImportEntry() {
    std::lock_guard guard(maps.downloads_mutex);
    if (auto it = maps.imports.find(id); it != maps.imports.end() && --it->second <= 0) maps.imports.erase(it);
  }
};

}  // namespace

Answer maps_import(Maps& maps, std::span<const std::string> paths) {
  std::vector<std::string> lines;
  for (const auto& text_path : paths) {
    const fs::path source(text_path);
    const fs::path last = text::last_component(source);
    if (last.empty()) continue;
    const std::string name = text::path_text(last);
    const std::string id = stem_of(name);
    if (auto opened = olvix::maps::pmtiles::Pmtiles::open(source); !opened) {
      lines.push_back(fmt::format("{}: {}", name, opened.error().text()));
      continue;
    }
    const auto checksum = expected_checksum(source, name);
    const fs::path folder = maps.store->folder();
    const fs::path part = folder / fmt::format("{}.part", id);
    const fs::path installed = folder / fmt::format("{}.{}", id, "pmtiles");
    {
      std::lock_guard guard(maps.downloads_mutex);
      if (maps.downloads.contains(id)) {
        lines.push_back(fmt::format("{}: Эта карта уже скачивается.", name));
        continue;
      }
      ++maps.imports[id];
    }
    ImportEntry entry{maps, id};
    maps.store->forget(id);
    std::expected<void, std::string> done;
    try {
      done = install_copy(part, source, installed, checksum);
    } catch (const std::exception& e) {
      // The step that cannot be finished: stop here, without a rescan; earlier files stay.
      return message(e.what());
    }
    if (!done) lines.push_back(fmt::format("{}: {}", name, done.error()));
  }
  maps.store->rescan();
  if (lines.empty()) return maps_state(maps);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return message(fmt::format("Не все карты удалось поставить:\n{}", joined));
}

}  // namespace olvix::app::commands::maps
