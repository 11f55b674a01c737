#include "olvix/core/photos.hpp"

#include <algorithm>

#include "olvix/core/text.hpp"
#include "olvix/core/time_pattern.hpp"

namespace olvix::photos {
namespace {

using datetime::Instant;
using measurement::Measurement;

constexpr std::size_t time_digits = 14;
constexpr __int128 nanos_per_milli = 1'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// a - b in whole milliseconds, truncated toward zero. Instants from any log may lie centuries
// apart, so the difference stays in 128 bits.
__int128 millis_between(const Instant& a, const Instant& b) { return datetime::diff_nanos(a, b) / nanos_per_milli; }

__int128 abs128(__int128 v) { return v < 0 ? -v : v; }

bool sorted_by_time(std::span<const Measurement> readings) {
  return std::is_sorted(readings.begin(), readings.end(),
                        [](const Measurement& a, const Measurement& b) { return a.time < b.time; });
}

Position interpolate(const Measurement& nearest, const Measurement* before, const Measurement* after,
                     const Instant& instant) {
  Position out{nearest, nearest.lat, nearest.lon};
  if (before && after && before->time < after->time) {
    const __int128 span_ms = millis_between(after->time, before->time);
    // Readings less than a millisecond apart (fractional-second mapped logs) leave no span to
    // divide by; the nearest reading's position is then as good as any.
    if (span_ms > 0) {
      const double fraction =
          static_cast<double>(millis_between(instant, before->time)) / static_cast<double>(span_ms);
      out.lat = before->lat + fraction * (after->lat - before->lat);
      out.lon = before->lon + fraction * (after->lon - before->lon);
    }
  }
  return out;
}

}  // namespace

std::optional<Window> window_of(const devices::Flight& flight) {
  const auto started = flight.started();
  const auto ended = flight.ended();
  if (!started || !ended) return std::nullopt;
  return Window{Instant{started->seconds - window_margin_seconds, started->nanos},
                Instant{ended->seconds + window_margin_seconds, ended->nanos}};
}

std::optional<Instant> time_from_name(std::string_view name, std::int32_t offset_seconds) {
  // Fixed widths for all six fields: the pattern reads digits greedily, so 14 digits can only
  // split as YYYY MM DD hh mm ss.
  static const datetime::Pattern pattern("%Y%m%d%H%M%S");
  std::size_t pos = 0;
  while (pos < name.size()) {
    if (!is_digit(name[pos])) {
      ++pos;
      continue;
    }
    const std::size_t begin = pos;
    while (pos < name.size() && is_digit(name[pos])) ++pos;
    // A longer run is a different number (a counter, a serial), never a time cut out of it.
    if (pos - begin != time_digits) continue;
    const auto local = pattern.parse(name.substr(begin, time_digits));
    if (!local) return std::nullopt;
    // Four-digit years keep the result far inside what an Instant holds.
    return datetime::from_naive(*local, offset_seconds);
  }
  return std::nullopt;
}

std::optional<Position> position_at(std::span<const Measurement> readings, const Instant& instant) {
  if (readings.empty()) return std::nullopt;

  const Measurement* nearest = nullptr;
  __int128 nearest_ms = 0;
  const Measurement* before = nullptr;  // latest at or before; ties: larger seq, then later
  const Measurement* after = nullptr;   // earliest at or after; ties: smaller seq, then earlier
  for (const Measurement& m : readings) {
    const __int128 distance_ms = abs128(millis_between(m.time, instant));
    if (!nearest || distance_ms < nearest_ms) {
      nearest = &m;
      nearest_ms = distance_ms;
    }
    if (m.time <= instant &&
        (!before || m.time > before->time || (m.time == before->time && m.seq >= before->seq)))
      before = &m;
    if (m.time >= instant &&
        (!after || m.time < after->time || (m.time == after->time && m.seq < after->seq)))
      after = &m;
  }

  return interpolate(*nearest, before, after, instant);
}

std::optional<Position> position_at_sorted(std::span<const Measurement> readings, const Instant& instant) {
  if (readings.empty()) return std::nullopt;
  const auto by_time = [](const Measurement& m, const Instant& t) { return m.time < t; };
  const auto* first = readings.data();
  const auto* end = first + readings.size();
  // [first, at) lie before the instant, [at, past) on it, [past, end) after it.
  const auto* at = std::lower_bound(first, end, instant, by_time);
  const auto* past = std::upper_bound(at, end, instant, [](const Instant& t, const Measurement& m) { return t < m.time; });

  // Latest at or before: the last run of equal times up to `past`; within it the largest seq,
  // the later one on equal seq.
  const Measurement* before = nullptr;
  if (past != first) {
    const Instant latest = (past - 1)->time;
    for (const auto* m = std::lower_bound(first, past, latest, by_time); m != past; ++m)
      if (!before || m->seq >= before->seq) before = m;
  }
  // Earliest at or after: the first run of equal times from `at`; the smallest seq, the
  // earlier one on equal seq.
  const Measurement* after = nullptr;
  if (at != end) {
    const Instant earliest = at->time;
    for (const auto* m = at; m != end && m->time == earliest; ++m)
      if (!after || m->seq < after->seq) after = m;
  }

  // Whole milliseconds away fall toward the instant on both sides, so the smallest distance is
  // at the last reading before `past` or the first from `past`, and the first reading in list
  // order with that distance is found by one more binary search on the earlier side.
  const auto distance = [&](const Measurement& m) { return abs128(millis_between(m.time, instant)); };
  __int128 best = 0;
  bool have = false;
  if (past != first) {
    best = distance(*(past - 1));
    have = true;
  }
  if (past != end && (!have || distance(*past) < best)) {
    best = distance(*past);
    have = true;
  }
  const Measurement* nearest =
      std::partition_point(first, past, [&](const Measurement& m) { return distance(m) > best; });
  if (nearest == past && (past == first || distance(*(past - 1)) != best)) nearest = past;
  return interpolate(*nearest, before, after, instant);
}

Placement place(std::span<const Photo> photos, std::span<const devices::Flight> flights) {
  std::vector<std::optional<Window>> windows;
  std::vector<bool> sorted;
  windows.reserve(flights.size());
  for (const auto& flight : flights) {
    windows.push_back(window_of(flight));
    sorted.push_back(sorted_by_time(flight.measurements));
  }

  Placement out;
  for (const Photo& photo : photos) {
    std::optional<std::size_t> found;
    for (std::size_t index = 0; index < flights.size() && !found; ++index)
      if (windows[index] && windows[index]->holds(photo.time)) found = index;
    if (!found) {
      out.unplaced.push_back(photo);
      continue;
    }
    // A window exists only for a flight with readings, so there is a position.
    const auto& readings = flights[*found].measurements;
    const auto position = sorted[*found] ? position_at_sorted(readings, photo.time) : position_at(readings, photo.time);
    out.placed.push_back(PlacedPhoto{text::file_name_text(photo.path), photo.path, photo.time, *found,
                                     position->nearest.seq, position->lat, position->lon});
  }
  return out;
}

void write(json::Writer& w, const PlacedPhoto& photo) {
  w.begin_object();
  w.member("file_name", photo.file_name);
  w.member("path", text::path_text(photo.path));
  w.member("time", datetime::to_rfc3339(photo.time));
  w.member("flight", photo.flight);
  w.member("seq", photo.seq);
  w.member("lat", photo.lat);
  w.member("lon", photo.lon);
  w.end_object();
}

}  // namespace olvix::photos
