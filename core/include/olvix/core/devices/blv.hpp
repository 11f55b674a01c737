// blv.hpp: turns the BLV laser methane detector's comma-separated export into readings.
//
// The header is the first non-blank line; its names (any letter case, blanks around them
// allowed) say which cell holds what, so columns may come in any order. A row that cannot be
// read is dropped and tallied in the warnings; the whole file is refused only when it has no
// header, lacks one of the columns time, longitude, latitude and data, gives no reading at
// all, or has more broken rows than half of its data rows. Reads no files.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "olvix/core/devices/flight.hpp"

namespace olvix::devices::blv {

// True when the first non-blank line names all of time, longitude, latitude, data and light.
bool looks_like(std::string_view text);

// The readings sorted by `seq` (stably) and the warnings. `offset_seconds` is the device
// clock's offset east of UTC, already validated: UTC = log time - offset.
std::expected<Readings, ParseError> parse(std::string_view text, std::int32_t offset_seconds);

}  // namespace olvix::devices::blv
