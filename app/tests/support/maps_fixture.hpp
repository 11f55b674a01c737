// maps_fixture.hpp: a maps folder in a temporary directory with a `Maps` over it, region
// archives made by the PMTiles test writer, and a catalog text for tests of the map commands.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/core/json.hpp"
#include "support/temp_dir.hpp"

namespace olvix::testing {

// A small valid archive: every tile of zoom 0..2 holds `label`.
std::string maps_region_archive(const std::string& label, std::array<double, 4> bounds = {-180, -85, 180, 85});

// Catalog JSON text with the given regions; `extra` is spliced in at the top level.
std::string maps_catalog_text(const std::string& built, const std::vector<app::commands::maps::CatalogRegion>& regions,
                              const std::string& extra = "");

// SHA-256 of bytes, lower-case hex.
std::string maps_sha256(std::string_view bytes);

struct MapsFixture {
  TempDir dir;
  std::filesystem::path folder = dir / "data" / "maps";
  std::unique_ptr<app::commands::maps::Maps> maps = app::commands::maps::Maps::open(std::nullopt, folder);

  // The answer parsed, or a failed test.
  static json::Value state_json(const app::Answer& answer);
  std::vector<std::string> installed_ids() const;
};

}  // namespace olvix::testing
