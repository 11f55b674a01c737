#include "olvix/maps/store.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <system_error>

#include "olvix/core/text.hpp"

namespace olvix::maps::store {

namespace fs = std::filesystem;

void write(json::Writer& w, const InstalledRegion& region) {
  w.begin_object();
  w.member("id", region.id);
  w.member("size", region.size);
  w.key("bounds");
  w.begin_array();
  for (double v : region.bounds) w.number(v);
  w.end_array();
  w.key("max_zoom");
  w.unsigned_integer(region.max_zoom);
  w.end_object();
}

std::array<double, 4> tile_box(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
  constexpr double pi = 3.14159265358979323846;
  constexpr double degrees = 57.29577951308232;
  const double n = std::exp2(static_cast<double>(z));
  const double west = x / n * 360.0 - 180.0;
  const double east = (x + 1.0) / n * 360.0 - 180.0;
  const double north = std::atan(std::sinh(pi * (1.0 - 2.0 * y / n))) * degrees;
  const double south = std::atan(std::sinh(pi * (1.0 - 2.0 * (y + 1.0) / n))) * degrees;
  return {west, south, east, north};
}

bool serves(const Pmtiles& archive, std::uint8_t z, const std::array<double, 4>& box) {
  if (z < archive.min_zoom() || z > archive.max_zoom()) return false;
  const auto& b = archive.bounds();
  return box[2] > b[0] && b[2] > box[0] && b[3] > box[1] && box[3] > b[1];
}

namespace {

// The text after the last dot of a file name; a name whose only dot leads has none.
bool region_id(const fs::path& name, std::string& id) {
  const std::string file = name.string();
  const auto dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(file).substr(dot + 1);
  if (extension != "pmtiles") return false;
  std::string stem = file.substr(0, dot);
  if (!text::is_valid_utf8(stem)) return false;
  id = std::move(stem);
  return true;
}

}  // namespace

std::vector<Region> scan_folder(const fs::path& folder) {
  std::vector<Region> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return found;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string id;
    if (!region_id(it->path().filename(), id)) continue;
    auto archive = Pmtiles::open(it->path());
    if (!archive) continue;
    found.emplace_back(std::move(id), std::move(*archive));
  }
  std::stable_sort(found.begin(), found.end(), [](const Region& a, const Region& b) { return a.first < b.first; });
  return found;
}

std::unique_ptr<MapStore> MapStore::open(const std::optional<fs::path>& overview_path, fs::path folder) {
  std::unique_ptr<MapStore> store(new MapStore(std::move(folder)));
  if (overview_path) {
    if (auto base = Pmtiles::open(*overview_path)) store->overview_ = std::move(*base);
  }
  store->rescan();
  return store;
}

void MapStore::rescan() {
  auto found = scan_folder(folder_);
  std::vector<Region> old;
  {
    std::unique_lock guard(mutex_);
    old = std::exchange(regions_, std::move(found));
  }
  // `old` closes its archives here, outside the lock.
}

void MapStore::forget(std::string_view id) {
  std::vector<Region> dropped;
  std::unique_lock guard(mutex_);
  for (auto it = regions_.begin(); it != regions_.end();) {
    if (it->first == id) {
      dropped.push_back(std::move(*it));
      it = regions_.erase(it);
    } else {
      ++it;
    }
  }
  guard.unlock();
}

std::vector<InstalledRegion> MapStore::installed() const {
  std::shared_lock guard(mutex_);
  std::vector<InstalledRegion> out;
  out.reserve(regions_.size());
  for (const auto& [id, archive] : regions_) {
    std::error_code ec;
    const auto size = fs::file_size(archive->path(), ec);
    out.push_back(InstalledRegion{id, ec ? 0 : static_cast<std::uint64_t>(size), archive->bounds(), archive->max_zoom()});
  }
  return out;
}

std::vector<Region> MapStore::regions() const {
  std::shared_lock guard(mutex_);
  return regions_;
}

pmtiles::Result<pmtiles::Tile> MapStore::tile(bool detail, std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
  const auto box = tile_box(z, x, y);
  if (!detail) {
    if (!overview_ || !serves(*overview_, z, box)) return pmtiles::Tile{};
    return overview_->tile(z, x, y);
  }
  // Copy only the holders that may answer, so the lock is held for a short scan.
  std::vector<std::shared_ptr<const Pmtiles>> candidates;
  try {
    std::shared_lock guard(mutex_);
    for (const auto& [id, archive] : regions_)
      if (serves(*archive, z, box)) candidates.push_back(archive);
  } catch (const std::bad_alloc&) {
    return std::unexpected(pmtiles::out_of_memory(folder_));
  }
  for (const auto& archive : candidates) {
    auto found = archive->tile(z, x, y);
    if (!found) return std::unexpected(std::move(found).error());
    if (*found) return found;
  }
  return pmtiles::Tile{};
}

}  // namespace olvix::maps::store
