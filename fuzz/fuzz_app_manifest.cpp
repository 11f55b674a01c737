// Update manifests: any bytes give an update, no update or one message, never a crash; an
// offered update always names an HTTPS file and a version newer than ours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/app/updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  olvix::app::UpdaterSettings settings;
  auto update = olvix::app::read_manifest(text, settings);
  if (update && *update) {
    if (!(*update)->url.starts_with("https://")) std::abort();
    auto order = olvix::app::compare_versions((*update)->version, settings.current_version);
    if (!order || *order <= 0) std::abort();
  }
  // Version texts themselves: the order is antisymmetric.
  auto half = text.size() / 2;
  auto ab = olvix::app::compare_versions(text.substr(0, half), text.substr(half));
  auto ba = olvix::app::compare_versions(text.substr(half), text.substr(0, half));
  if (ab.has_value() != ba.has_value() || (ab && *ab != -*ba)) std::abort();
  return 0;
}
