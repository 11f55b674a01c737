#include "support/maps_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "olvix/app/commands/maps_download.hpp"
#include "support/archive.hpp"

namespace olvix::testing {

std::string maps_region_archive(const std::string& label, std::array<double, 4> bounds) {
  maps::testing::ArchiveSpec spec;
  spec.bounds = bounds;
  spec.max_zoom = 2;
  for (std::uint8_t z = 0; z <= 2; ++z)
    for (std::uint32_t x = 0; x < (1u << z); ++x)
      for (std::uint32_t y = 0; y < (1u << z); ++y) spec.tiles.push_back({maps::testing::tile_id(z, x, y), label});
  return maps::testing::make_archive(spec);
}

std::string maps_catalog_text(const std::string& built, const std::vector<app::commands::maps::CatalogRegion>& regions,
                              const std::string& extra) {
  json::Writer w;
  w.begin_object();
  w.member("built", built);
  w.member("regions", regions);
  w.end_object();
  std::string text = w.take();
  if (!extra.empty()) text.insert(1, extra + ",");
  return text;
}

std::string maps_sha256(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return app::commands::maps::to_hex({digest, length});
}

json::Value MapsFixture::state_json(const app::Answer& answer) {
  if (!answer) {
    ADD_FAILURE() << "error answer: " << answer.error();
    return json::Value();
  }
  auto value = json::parse(*answer);
  if (!value) ADD_FAILURE() << "no JSON: " << *answer;
  return value ? *value : json::Value();
}

std::vector<std::string> MapsFixture::installed_ids() const {
  std::vector<std::string> out;
  for (const auto& r : maps->store->installed()) out.push_back(r.id);
  return out;
}

}  // namespace olvix::testing
