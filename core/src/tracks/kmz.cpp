#include "olvix/core/tracks/kmz.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <zip.h>

#include "olvix/core/text.hpp"

namespace olvix::tracks {
namespace {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
using ZipPtr = std::unique_ptr<zip_t, FreeWith<zip_discard>>;
using ZipFilePtr = std::unique_ptr<zip_file_t, FreeWith<zip_fclose>>;

bool ends_with_kml(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".kml";
}

}  // namespace

std::expected<std::string, TrackError> kmz_kml(std::string_view archive, std::uint64_t max_entry_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(TrackError::invalid(fmt::format("Архив KMZ не читается: {}", text)));
  }
  ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip) {
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(TrackError::invalid(fmt::format("Архив KMZ не читается: {}", text)));
  }
  zip_error_fini(&error);

  const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t index = 0; index < entries; ++index) {
    const auto at = static_cast<zip_uint64_t>(index);
    // Every entry up to the KML is opened, so an archive that cannot be unpacked is reported
    // as such rather than as one without KML.
    ZipFilePtr file(zip_fopen_index(zip.get(), at, 0));
    if (!file) return std::unexpected(TrackError::invalid(zip_strerror(zip.get())));
    const char* name = zip_get_name(zip.get(), at, 0);
    if (!name) return std::unexpected(TrackError::invalid(zip_strerror(zip.get())));
    if (!ends_with_kml(name)) continue;

    // The size the directory gives (capped) is room enough for an honest entry, so that it is
    // not grown by doubling; a lying one only costs growth again.
    std::string bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), at, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0)
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(stat.size, max_entry_bytes)));
    char buffer[1 << 16];
    while (true) {
      zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
      if (got < 0) return std::unexpected(TrackError::io(zip_file_strerror(file.get())));
      if (got == 0) break;
      if (bytes.size() + static_cast<std::uint64_t>(got) > max_entry_bytes)
        return std::unexpected(TrackError::io(
            fmt::format("запись архива «{}» больше {} МиБ", text::lossy_utf8(name), max_entry_bytes >> 20)));
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (text::is_valid_utf8(bytes)) return bytes;
    return text::lossy_utf8(bytes);
  }
  return std::unexpected(TrackError::invalid("В архиве KMZ нет файла KML."));
}

}  // namespace olvix::tracks
