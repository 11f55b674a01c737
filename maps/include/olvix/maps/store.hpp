// store.hpp: the installed map regions of the maps folder and the base map, answering tiles
// of the two map layers.
//
// The region list sits behind a read-write lock and is only ever swapped whole (`rescan`) or
// shortened (`forget`); a tile lookup copies the archives it may ask under the read lock and
// reads them after releasing it, so no rescan waits for tile reading and an archive dropped
// from the list stays readable by the lookups that already hold it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "olvix/core/json.hpp"
#include "olvix/maps/pmtiles.hpp"

namespace olvix::maps::store {

using pmtiles::Pmtiles;

// An installed region as the page sees it; written only.
struct InstalledRegion {
  std::string id;
  std::uint64_t size = 0;  // 0 when the file's size cannot be read
  std::array<double, 4> bounds{};
  std::uint8_t max_zoom = 0;
};
void write(json::Writer& w, const InstalledRegion& region);

// West, south, east, north of the Web-Mercator XYZ tile, in degrees (row 0 at the north).
std::array<double, 4> tile_box(std::uint8_t z, std::uint32_t x, std::uint32_t y);
// Whether the archive's zoom range holds z and its bounds overlap the box strictly (touching
// along an edge or at a corner is no overlap).
bool serves(const Pmtiles& archive, std::uint8_t z, const std::array<double, 4>& box);

using Region = std::pair<std::string, std::shared_ptr<const Pmtiles>>;

class MapStore {
 public:
  // Opens the base map when a path is given (any failure leaves none) and scans the folder.
  static std::unique_ptr<MapStore> open(const std::optional<std::filesystem::path>& overview_path,
                                        std::filesystem::path folder);

  // Replaces the list with the `<id>.pmtiles` files that open as maps now, sorted by id.
  void rescan();
  // Drops every entry of that id from the list.
  void forget(std::string_view id);
  std::vector<InstalledRegion> installed() const;
  // Overview (detail false): the base map alone. Detail: the first region in id order that
  // serves the tile and has it; an error of a serving region is the answer at once.
  pmtiles::Result<pmtiles::Tile> tile(bool detail, std::uint8_t z, std::uint32_t x, std::uint32_t y) const;

  const std::filesystem::path& folder() const { return folder_; }
  bool has_overview() const { return overview_ != nullptr; }
  const std::shared_ptr<const Pmtiles>& overview() const { return overview_; }
  // The list as it stands (shared holds), for tests and benchmarks.
  std::vector<Region> regions() const;

 private:
  explicit MapStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
  std::shared_ptr<const Pmtiles> overview_;
  mutable std::shared_mutex mutex_;
  std::vector<Region> regions_;
};

// The regions of a folder, each opened, sorted by id: what `rescan` installs.
std::vector<Region> scan_folder(const std::filesystem::path& folder);

}  // namespace olvix::maps::store
