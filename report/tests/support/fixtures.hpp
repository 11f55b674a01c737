// fixtures.hpp: small acts and documents built in code, for the report library's tests.
//
// Every input holds fixed instants ("now" included), so the acts they give never change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/report/build.hpp"
#include "olvix/report/model.hpp"

namespace olvix::report::fixtures {

// An instant from RFC 3339 text; aborts the test program on bad text.
datetime::Instant at(std::string_view rfc3339);

// A frame-header-only JPEG of the given size (like the preview's map stand-in), and any bytes.
model::Bytes jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t components = 3);
model::Bytes bytes(std::vector<std::uint8_t> content);

// One block of every kind (two pictures of 4 × 3 and 2 × 1, the 16 × 9 map).
model::Document every_kind_document();

// A photo loader over a fixed set of files that records every name it is asked for.
struct PhotoShelf {
  std::map<std::string, model::Bytes, std::less<>> files;  // a missing name gives nothing
  std::vector<std::string> calls;
};
build::PhotoLoader loader_over(std::shared_ptr<PhotoShelf> shelf);

// The acts: nothing at all (default site, survey, options, empty requisites; now
// 2026-03-05T22:30:00Z at +180); a full survey with two BLV flights, details, requisites and
// two routes but no hotspots; a survey of two CSV-profile flight files (one analysed flight
// across midnight) at UTC+0 with every quality test off and no slant beams.
build::ReportInput empty_act();
build::ReportInput full_act();
build::ReportInput csv_act();
// Two hotspots (the second located by beams), three spikes, one ring, two routes, the map, and
// photos at -20 s, +5 s, +5.9 s and +25 s from the first peak (the first +5 s one missing from
// the shelf), one at the peak time on another flight and one 45 s away.
build::ReportInput rich_act(std::shared_ptr<PhotoShelf> shelf);

}  // namespace olvix::report::fixtures
