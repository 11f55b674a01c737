// maps_catalog.hpp: the region catalog (built-in, stored, from the server, beside imported
// files), which one is in force, and the maps state every map command answers.
//
// One strict reader serves all four sources: every key required, unknown keys ignored, a key
// twice, a wrong type or trailing text makes the whole text unreadable as a catalog.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/json.hpp"
#include "olvix/maps/store.hpp"

namespace olvix::app::commands::maps {

struct Maps;

struct CatalogRegion {
  std::string id;
  std::string name;
  std::string district;
  std::string file;  // the file's name on the map server
  std::uint64_t size = 0;
  std::string sha256;  // hexadecimal, compared ignoring case
  std::array<double, 4> bounds{};  // west, south, east, north
};

struct Catalog {
  std::string built;  // YYYY-MM-DD; catalogs compare by this text, byte by byte
  std::vector<CatalogRegion> regions;
};

json::Status read(const json::Value& v, CatalogRegion& out);
json::Status read(const json::Value& v, Catalog& out);
void write(json::Writer& w, const CatalogRegion& region);
void write(json::Writer& w, const Catalog& catalog);

// The text read as a catalog, or nullopt.
std::optional<Catalog> read_catalog(std::string_view text);
// A region id the download may name files after: not empty, not "." or "..", no '/' or NUL.
bool is_plain_file_name(std::string_view id);

// The JSON text carried in the program.
std::string_view built_in_catalog_text();
// The catalog in force: the stored catalog.json unless it is missing, unreadable, larger than
// a server's catalog may be, or older than the built-in one. Read and parsed afresh.
Catalog load_catalog(const olvix::maps::store::MapStore& store);

// A server's catalog is a few tens of kilobytes; a larger answer is refused, and the stored
// catalog.json (the server's answer) is never read beyond this either.
inline constexpr std::size_t max_server_catalog_bytes = std::size_t{1} << 20;
// A regions.json beside imported files.
inline constexpr std::size_t max_catalog_bytes = std::size_t{16} << 20;

// The catalog in force, parsed once for each text of catalog.json and kept, because every map
// command answers it. Each call still reads catalog.json (at most 1 MiB) and compares it with
// the text parsed last, so a catalog the user removed or replaced by hand is noticed at once.
class CatalogCache {
 public:
  std::shared_ptr<const Catalog> in_force(const std::filesystem::path& folder);
  // catalog.json now holds `text`, already read as `catalog`: no second parse.
  void replaced(std::string text, Catalog catalog);

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;  // catalog.json as last read; nullopt: none that can be read
  std::shared_ptr<const Catalog> in_force_;
};

struct MapsState {
  std::shared_ptr<const Catalog> catalog;  // the catalog in force, shared with the cache
  std::vector<olvix::maps::store::InstalledRegion> installed;
  std::vector<std::string> downloading;
  bool has_overview = false;
  std::string folder;
};
void write(json::Writer& w, const MapsState& state);

MapsState state_of(const Maps& maps);

}  // namespace olvix::app::commands::maps
