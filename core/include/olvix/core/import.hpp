// import.hpp: brings the logs and photos of a memory card into a survey, and places the
// survey's stored photos on its flights.
//
// `collect` finds the files, `import` reads each log into the store and copies the photos
// taken during a flight, announcing every file through a progress callback, and returns what
// happened to each file; `placed_photos` is the analysis's view of the photos already stored.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/photos.hpp"
#include "olvix/core/store/store.hpp"

namespace olvix::import {

// Folders below the chosen one that are still searched: the chosen folder is level 0.
constexpr unsigned max_depth = 4;

struct Found {
  std::vector<std::filesystem::path> logs;    // extension csv or txt, any letter case
  std::vector<std::filesystem::path> photos;  // extension jpg or jpeg, any letter case
};

// The logs and photos in the folder and up to four levels of folders below it (links to
// folders are followed), each list sorted component by component. Names that are valid UTF-8
// and start with "." are skipped, files and folders alike. The first folder or entry that
// cannot be read fails the whole listing with the system's error. Reads only.
std::expected<Found, std::error_code> collect(const std::filesystem::path& folder);

struct AddedLog {
  std::string file_name;
  std::uint64_t readings = 0;
};
struct FailedLog {
  std::string file_name;
  std::string message;
};

// What happened to every file of one import, in the order the files were handled.
struct ImportReport {
  std::vector<AddedLog> flights;
  std::vector<FailedLog> failed;  // logs the reader refused; the import went on
  std::vector<std::string> unknown;  // full paths of logs with no profile to read them
  std::uint64_t photos_added = 0;
  std::uint64_t photos_outside = 0;    // no time in the name, or a time in no flight window
  std::uint64_t photos_duplicate = 0;  // the survey already lists the cleaned name
  std::vector<std::string> warnings;   // "<file name>: <reader warning>" of the added logs
};

// Called before each log, before each photo, and once at the end with (total, total, "");
// `done` counts the files already handled, logs first. Its outcome is never looked at.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total, std::string_view current)>;

// Adds each log (a BLV export is recognised and read with the built-in profile, else `profile`
// is used, else the log is `unknown`), then, when there are photos, copies each photo whose
// name holds a time within 10 s of a flight of the survey, sorts the photo names bytewise and
// saves the survey. A log the reader refuses is listed in `failed`; any other store failure
// stops the import and is returned, without the final progress call. The survey record is
// updated as files are handled: logs are saved as they are added, but photos copied before a
// failure reach survey.json only through a later save. The caller serialises writers.
store::Result<ImportReport> import(const store::Store& store, store::Survey& survey,
                                   std::span<const std::filesystem::path> logs,
                                   std::span<const std::filesystem::path> photos,
                                   const std::optional<devices::DeviceProfile>& profile, const Progress& progress);

struct PlacedPhotos {
  std::vector<photos::PlacedPhoto> placed;
  // Photos with a time in the name that fall in no flight window, or whose stored name breaks
  // the photo-name rule (a hand-edited survey.json) and so is never joined to the folder.
  std::uint64_t unplaced = 0;
};

// The survey's stored photos placed on `flights` (as `Store::load_flights` gives them, so that
// `flight` indexes that list), timed with the clock offset of the survey's first flight's
// profile, or the built-in profile's without flights. Names without a time are left out and
// counted nowhere. An invalid stored offset is `invalid`; a bad survey id is the store's
// error. Opens no photo file.
store::Result<PlacedPhotos> placed_photos(const store::Store& store, const store::Survey& survey,
                                          std::span<const devices::Flight> flights);

// Pairs are two-element arrays: [file name, readings] and [file name, message].
void write(json::Writer& w, const AddedLog& log);
void write(json::Writer& w, const FailedLog& log);
// flights, failed, unknown, photos_added, photos_outside, photos_duplicate, warnings.
void write(json::Writer& w, const ImportReport& report);

}  // namespace olvix::import
