// Store operations that read flight logs: adding a log and loading a survey's flights.
#include "olvix/core/store/store.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include <sys/stat.h>

#include "olvix/core/devices/read.hpp"
#include "olvix/core/store/flight_cache.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/store/names.hpp"
#include "olvix/core/text.hpp"
#include "parallel.hpp"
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

  // Every older log is looked at again: its copy may have become unreadable and then moves
  // first. The new copy holds the bytes just read from the source with the same profile, so its
  // start is taken from that flight instead of parsing the log a second time. Looking at the
  // older ones also gives the copy's write-back time to finish before the flush below.
  using Entry = std::pair<std::optional<datetime::Instant>, FlightFile>;
  std::vector<Entry> ordered;
  ordered.reserve(survey.flights.size() + 1);
  {
    // Read side by side, and an unchanged copy not at all: it is lent by the process's cache,
    // which the import fills for the analysis that follows it. A copy that cannot be read is
    // an empty flight here and has no start.
    auto older = lend_flights(store, survey);
    if (!older) return std::unexpected(std::move(older).error());
    for (const devices::Flight& flight : older->flights()) ordered.emplace_back(flight_start(flight), FlightFile{});
  }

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

// The flight of a stored log, or in its place the empty flight with the reader's error.
devices::Flight flight_or_warning(const fs::path& raw, const FlightFile& file) {
  auto flight = read_stored(raw, file);
  if (flight) return std::move(*flight);
  return {file.stored, file.profile.name, {}, {fmt::format(fmt::runtime(texts::flight_unreadable), flight.error().text)}};
}

// Each log is read on its own thread of a pool as large as the machine allows; every flight
// lands at its own index, so the order, the warnings and the failures are those of reading
// them one after the other. A reader that runs out of memory fails only its own flight
// (read_flight says so in its error); memory running out around it fails the whole call.
Result<std::vector<devices::Flight>> load_all(const Store& store, const Survey& survey) {
  auto dir = store.survey_dir(survey.object_id, survey.id);
  if (!dir) return std::unexpected(std::move(dir).error());
  const fs::path raw = *dir / "raw";
  std::vector<devices::Flight> flights(survey.flights.size());
  detail::parallel_for(flights.size(), detail::worker_count(),
                       [&](std::size_t index) { flights[index] = flight_or_warning(raw, survey.flights[index]); });
  return flights;
}

std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  constexpr std::int64_t ns = 1'000'000'000;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * ns + info.st_mtim.tv_nsec,
                      static_cast<std::int64_t>(info.st_ctim.tv_sec) * ns + info.st_ctim.tv_nsec};
}

}  // namespace

Result<LentFlights> lend_flights(const Store& store, const Survey& survey, FlightCache& cache) {
  try {
    auto dir = store.survey_dir(survey.object_id, survey.id);
    if (!dir) return std::unexpected(std::move(dir).error());
    const fs::path raw = *dir / "raw";
    LentFlights lent;
    const std::size_t count = survey.flights.size();
    lent.flights_.resize(count);
    lent.keys_.resize(count);
    std::vector<std::size_t> to_read;
    for (std::size_t index = 0; index < count; ++index) {
      const FlightFile& file = survey.flights[index];
      if (is_plain_name(file.stored)) {
        const fs::path path = raw / file.stored;
        if (auto identity = identity_of(path)) {
          FlightKey key{path.native(), *identity, file.profile};
          if (auto kept = cache.take(key)) {
            lent.flights_[index] = std::move(*kept);
            lent.keys_[index] = std::move(key);
            continue;
          }
          lent.keys_[index] = std::move(key);
        }
      }
      to_read.push_back(index);
    }
    detail::parallel_for(to_read.size(), detail::worker_count(), [&](std::size_t k) {
      const std::size_t index = to_read[k];
      const FlightFile& file = survey.flights[index];
      auto flight = read_stored(raw, file);
      // Kept only when read whole from a file that did not change while it was read.
      auto& key = lent.keys_[index];
      if (!flight || !key || identity_of(fs::path(key->path)) != key->identity) key.reset();
      lent.flights_[index] =
          flight ? std::move(*flight)
                 : devices::Flight{file.stored, file.profile.name, {},
                                   {fmt::format(fmt::runtime(texts::flight_unreadable), flight.error().text)}};
    });
    lent.cache_ = &cache;
    return lent;
  } catch (const std::bad_alloc&) {
    return std::unexpected(StoreError::out_of_memory());
  }
}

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
