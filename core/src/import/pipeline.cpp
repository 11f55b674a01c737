// One import: every log into the store, then the photos taken during a flight.
#include "olvix/core/import.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "import/clock.hpp"
#include "olvix/core/devices/read.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/text.hpp"

namespace olvix::import {
namespace fs = std::filesystem;

namespace {

store::Result<ImportReport> import_files(const store::Store& store, store::Survey& survey, std::span<const fs::path> logs,
                                         std::span<const fs::path> photos,
                                         const std::optional<devices::DeviceProfile>& profile, const Progress& progress) {
  ImportReport report;
  const std::uint64_t total = logs.size() + photos.size();
  std::uint64_t done = 0;
  const auto announce = [&](std::string_view current) {
    if (progress) progress(done, total, current);
  };

  // The flights of earlier imports are read again for their windows; the ones added now were
  // just read by add_flight from the same bytes with the same profile, so their windows are
  // kept instead (a log costs far more to parse than anything else here).
  std::unordered_set<std::string> earlier;
  if (!photos.empty())
    for (const store::FlightFile& file : survey.flights) earlier.insert(file.stored);
  std::vector<photos::Window> windows;

  for (const fs::path& log : logs) {
    const std::string name = text::file_name_text(log);
    announce(name);
    // A recognised BLV export wins over the chosen profile: a card mixes the detector's own
    // logs with files the user mapped by hand.
    std::optional<devices::DeviceProfile> chosen = devices::detect(log);
    if (!chosen) chosen = profile;
    if (!chosen) {
      report.unknown.push_back(text::path_text(log));
    } else if (auto flight = store.add_flight(survey, log, *chosen)) {
      for (const std::string& warning : flight->warnings) report.warnings.push_back(name + ": " + warning);
      report.flights.push_back({name, flight->measurements.size()});
      if (auto window = photos::window_of(*flight); window && !photos.empty()) windows.push_back(*window);
    } else if (flight.error().kind == store::StoreError::Kind::invalid) {
      report.failed.push_back({name, std::move(flight.error().text)});
    } else {
      return std::unexpected(std::move(flight).error());
    }
    ++done;
  }

  // Without photos nothing below would change the survey, so it is not even reloaded.
  if (!photos.empty()) {
    // Windows come from every flight of the survey, so a photo may belong to a flight that
    // an earlier import brought in. A copy stored under a name that was already listed (its
    // old copy had been deleted by hand) is read here too, as each of its entries would be.
    store::Survey before = survey;
    std::erase_if(before.flights, [&](const store::FlightFile& file) { return !earlier.contains(file.stored); });
    auto flights = store.load_flights(before);
    if (!flights) return std::unexpected(std::move(flights).error());
    const auto offset = detail::photo_clock_offset(survey);
    if (!offset) return std::unexpected(offset.error());
    for (const devices::Flight& flight : *flights)
      if (auto window = photos::window_of(flight)) windows.push_back(*window);

    // The copies are flushed together, once, right before the survey that names them is written:
    // a copy reaches the disk before any survey.json that names it. One fsync per copy, with
    // the write-back started at copy time, then one of the folder: 0.1 s for the 450 photos of
    // a card, against 0.9 s for a flush of each copy and its folder as it was made. syncfs on
    // the store's file system took half as long on a quiet disk, but it also waits for every
    // other program's unwritten data there (a second and more while something else writes).
    const auto photos_folder = store.photos_dir(survey);
    if (!photos_folder) return std::unexpected(photos_folder.error());
    std::vector<std::string> copied;
    const auto flush_copied = [&]() -> store::Result<void> {
      if (copied.empty()) return {};
      if (auto flushed = store::flush_files(*photos_folder, copied); !flushed)
        return std::unexpected(store::StoreError::io(flushed.error()));
      return {};
    };

    for (const fs::path& photo : photos) {
      const std::string name = text::file_name_text(photo);
      announce(name);
      const auto time = photos::time_from_name(name, *offset);
      const bool during_flight =
          time && std::ranges::any_of(windows, [&](const photos::Window& w) { return w.holds(*time); });
      if (!during_flight) {
        ++report.photos_outside;
      } else {
        auto added = store.add_photo(survey, photo);
        if (!added) {
          // The record already names the earlier copies and may be saved by a later command.
          (void)flush_copied();
          return std::unexpected(std::move(added).error());
        }
        if (*added) copied.push_back(survey.photos.back());
        ++(*added ? report.photos_added : report.photos_duplicate);
      }
      ++done;
    }

    // std::string compares bytes as unsigned char, which is the order the names are kept in.
    std::ranges::stable_sort(survey.photos);
    if (auto flushed = flush_copied(); !flushed) return std::unexpected(std::move(flushed).error());
    if (auto saved = store.save_survey(survey); !saved) return std::unexpected(std::move(saved).error());
  }

  if (progress) progress(total, total, "");
  return report;
}

}  // namespace

store::Result<ImportReport> import(const store::Store& store, store::Survey& survey, std::span<const fs::path> logs,
                                   std::span<const fs::path> photos,
                                   const std::optional<devices::DeviceProfile>& profile, const Progress& progress) {
  // Memory running out ends the import with the store's error; what was stored before stays.
  try {
    return import_files(store, survey, logs, photos, profile, progress);
  } catch (const std::bad_alloc&) {
    return std::unexpected(store::StoreError::out_of_memory());
  }
}

void write(json::Writer& w, const AddedLog& log) {
  w.begin_array();
  w.string(log.file_name);
  w.unsigned_integer(log.readings);
  w.end_array();
}

void write(json::Writer& w, const FailedLog& log) {
  w.begin_array();
  w.string(log.file_name);
  w.string(log.message);
  w.end_array();
}

void write(json::Writer& w, const ImportReport& report) {
  w.begin_object();
  w.member("flights", report.flights);
  w.member("failed", report.failed);
  w.member("unknown", report.unknown);
  w.member("photos_added", report.photos_added);
  w.member("photos_outside", report.photos_outside);
  w.member("photos_duplicate", report.photos_duplicate);
  w.member("warnings", report.warnings);
  w.end_object();
}

}  // namespace olvix::import
