// photos.hpp: where and on which flight a survey photo was taken, from the time in its name.
//
// Photos carry no position we read (no EXIF): the shooting time is the first run of exactly
// 14 digits in the file name, in the device's local time, and the position is the drone's on
// the flight whose window (first reading - 10 s .. last reading + 10 s) holds that time.
// Nothing here fails or touches a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/measurement.hpp"

namespace olvix::photos {

// How far outside its first and last reading a photo still belongs to a flight.
constexpr std::int64_t window_margin_seconds = 10;

// A photo with a known shooting time (UTC).
struct Photo {
  std::filesystem::path path;
  datetime::Instant time;
};

// A photo placed on a flight.
struct PlacedPhoto {
  std::string file_name;  // last component of `path`, invalid UTF-8 replaced
  std::filesystem::path path;
  datetime::Instant time;
  std::uint64_t flight = 0;  // index into the flight list given to `place`
  std::uint64_t seq = 0;     // of the reading nearest in time, also when the position is interpolated
  double lat = 0;
  double lon = 0;
};

// The closed window of a flight with readings: [started - 10 s, ended + 10 s]; none without readings.
struct Window {
  datetime::Instant from;
  datetime::Instant to;
  bool holds(const datetime::Instant& t) const { return from <= t && t <= to; }
};
std::optional<Window> window_of(const devices::Flight& flight);

// The time in a file name: the first maximal run of exactly 14 ASCII digits read as
// YYYYMMDDhhmmss in local time, then UTC = local - offset. None when there is no such run or
// when the first one is no valid date and time (later runs are not tried).
std::optional<datetime::Instant> time_from_name(std::string_view name, std::int32_t offset_seconds);

struct Position {
  measurement::Measurement nearest;  // the reading closest in time (first of equals)
  double lat = 0;
  double lon = 0;
};

// The drone's position at `instant`: interpolated between the readings bracketing it in time
// (the list need not be sorted), else the nearest reading's. None only for no readings.
std::optional<Position> position_at(std::span<const measurement::Measurement> readings,
                                    const datetime::Instant& instant);

// The same answer as position_at for readings in non-decreasing time order (a flight almost
// always is), found by binary search instead of a pass over every reading.
std::optional<Position> position_at_sorted(std::span<const measurement::Measurement> readings,
                                           const datetime::Instant& instant);

struct Placement {
  std::vector<PlacedPhoto> placed;  // both in the order of the input photos
  std::vector<Photo> unplaced;
};

// Each photo goes to the first flight in list order whose window holds its time.
Placement place(std::span<const Photo> photos, std::span<const devices::Flight> flights);

// file_name, path, time, flight, seq, lat, lon.
void write(json::Writer& w, const PlacedPhoto& photo);

}  // namespace olvix::photos
