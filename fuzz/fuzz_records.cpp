// Stored files and command arguments: any bytes must read as a record or give a message, and
// whatever reads must write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/core/prefs.hpp"
#include "olvix/core/store/records.hpp"
#include "olvix/core/tracks/records.hpp"

namespace {

template <class T>
void round_trip(std::string_view text) {
  auto record = olvix::json::from_text<T>(text);
  if (!record) return;
  for (auto layout : {olvix::json::Layout::compact, olvix::json::Layout::indented}) {
    const std::string written = olvix::json::to_text(*record, layout);
    auto again = olvix::json::from_text<T>(written);
    if (!again || olvix::json::to_text(*again, layout) != written) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<olvix::store::Survey>(text);
  round_trip<olvix::store::SiteObject>(text);
  round_trip<olvix::prefs::Preferences>(text);
  round_trip<olvix::tracks::Track>(text);
  (void)olvix::json::from_text<olvix::tracks::TrackOptions>(text);
  return 0;
}
