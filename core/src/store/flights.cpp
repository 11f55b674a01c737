// Store operations that read flight logs: adding a log and loading a survey's flights.
#include "olvix/core/store/store.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "olvix/core/devices/read.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/store/names.hpp"
#include "olvix/core/text.hpp"
#include "store/texts.hpp"

namespace olvix::store {
namespace fs = std::filesystem;

namespace {

// A stored name that is not one plain file name (a hand-edited or copied survey.json) is never
// joined to the folder: it would read a file outside the survey. It reads as an unreadable log.
std::expected<devices::Flight, devices::ParseError> read_stored(const fs::path& raw, const FlightFile& file) {
  if (!is_plain_name(file.stored))
    return std::unexpected(devices::ParseError{devices::ParseError::Kind::io,
                                               fmt::format(fmt::runtime(texts::bad_stored_name), file.stored)});
  return devices::read_flight(raw / file.stored, file.profile);
}

// The time of the earliest reading, or nothing when the flight has none.
std::optional<datetime::Instant> flight_start(const devices::Flight& flight) {
  if (flight.measurements.empty()) return std::nullopt;
  return std::ranges::min(flight.measurements, {}, &measurement::Measurement::time).time;
}

// The same for a stored copy, which also has no start when it cannot be read.
std::optional<datetime::Instant> flight_start(const fs::path& raw, const FlightFile& file) {
  auto flight = read_stored(raw, file);
  if (!flight) return std::nullopt;
  return flight_start(*flight);
}

Result<devices::Flight> add_flight_to(const Store& store, Survey& survey, const fs::path& source,
                                      const devices::DeviceProfile& profile) {
  auto dir = store.survey_dir(survey.object_id, survey.id);
  if (!dir) return std::unexpected(std::move(dir).error());
  const std::string source_name = text::file_name_text(source);

  auto flight = devices::read_flight(source, profile);
  if (!flight)
    return std::unexpected(
        StoreError::invalid(fmt::format(fmt::runtime(texts::unreadable_log), source_name, flight.error().text)));

  const fs::path raw = *dir / "raw";
  std::error_code ec;
  fs::create_directories(raw, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  std::string stored = free_name(raw, source_name.empty() ? std::string_view("flight.csv") : source_name);
  if (auto copied = copy_new_file(source, raw / stored); !copied) return std::unexpected(StoreError::io(copied.error()));

  // Every older log is read again: its copy may have become unreadable and then moves first.
  // The new copy holds the bytes just read from the source with the same profile, so its
  // start is taken from that flight instead of parsing the log a second time. The reading
  // also gives the copy's write-back time to finish before the flush below.
  using Entry = std::pair<std::optional<datetime::Instant>, FlightFile>;
  std::vector<Entry> ordered;
  ordered.reserve(survey.flights.size() + 1);
  for (const FlightFile& file : survey.flights) ordered.emplace_back(flight_start(raw, file), FlightFile{});

  // The copy reaches the disk before the survey.json that names it.
  if (auto flushed = flush_files(raw, std::span(&stored, 1)); !flushed) {
    ::unlink((raw / stored).c_str());
    return std::unexpected(StoreError::io(flushed.error()));
  }

  for (std::size_t index = 0; index < survey.flights.size(); ++index)
    ordered[index].second = std::move(survey.flights[index]);
  ordered.emplace_back(flight_start(*flight), FlightFile{std::move(stored), text::path_text(source), profile});
  // nullopt orders before every instant; stable, so equal starts keep their order and the new
  // flight comes after older ones with the same start.
  std::ranges::stable_sort(ordered, {}, &Entry::first);
  survey.flights.clear();
  for (auto& [start, file] : ordered) survey.flights.push_back(std::move(file));

  if (auto saved = store.save_survey(survey); !saved) return std::unexpected(std::move(saved).error());
  return std::move(*flight);
}

Result<std::vector<devices::Flight>> load_all(const Store& store, const Survey& survey) {
  auto dir = store.survey_dir(survey.object_id, survey.id);
  if (!dir) return std::unexpected(std::move(dir).error());
  const fs::path raw = *dir / "raw";
  std::vector<devices::Flight> flights;
  flights.reserve(survey.flights.size());
  for (const FlightFile& file : survey.flights) {
    auto flight = read_stored(raw, file);
    if (flight) {
      flights.push_back(std::move(*flight));
      continue;
    }
    flights.push_back({file.stored, file.profile.name, {}, {fmt::format(fmt::runtime(texts::flight_unreadable), flight.error().text)}});
  }
  return flights;
}

}  // namespace

// Memory running out in either is the operation's error (a log that alone exhausts it is
// already that log's reading error).
Result<devices::Flight> Store::add_flight(Survey& survey, const fs::path& source,
                                          const devices::DeviceProfile& profile) const {
  try {
    return add_flight_to(*this, survey, source, profile);
  } catch (const std::bad_alloc&) {
    return std::unexpected(StoreError::out_of_memory());
  }
}

Result<std::vector<devices::Flight>> Store::load_flights(const Survey& survey) const {
  try {
    return load_all(*this, survey);
  } catch (const std::bad_alloc&) {
    return std::unexpected(StoreError::out_of_memory());
  }
}

}  // namespace olvix::store
