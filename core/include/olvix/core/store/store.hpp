// store.hpp: the survey store: every site, survey and route of the user, with the copied flight
// logs and photos, as folders and JSON files under one root.
//
// Layout under the root:
//   objects/<site id>/object.json                       the SiteObject
//   objects/<site id>/surveys/<survey id>/survey.json   the Survey
//   objects/<site id>/surveys/<survey id>/raw/          copies of the flight logs (FlightFile::stored)
//   objects/<site id>/surveys/<survey id>/photos/       copies of the photos (Survey::photos)
//   objects/<site id>/tracks/<route id>.json            the Track
// A folder without its object.json or survey.json is no site or survey and is skipped.
//
// Every operation works on the files at once, on the calling thread; nothing is cached. Each
// JSON file is replaced under an advisory lock on its folder, so two writers of one file (also
// in two processes) never mix their versions; operations that write several files (an import)
// must still be serialised by the caller. Readers may run during a write and see whole old or
// whole new files. Ids are checked before any file is touched. Nothing throws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/settings.hpp"
#include "olvix/core/store/error.hpp"
#include "olvix/core/store/ids.hpp"
#include "olvix/core/store/records.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::store {

class Store {
 public:
  // Creates <root>/objects with its missing ancestors (`io` on failure) and reads nothing.
  // `ids` is where new ids and creation times come from; tests pass their own.
  static Result<Store> open(const std::filesystem::path& root, IdSource ids = {});

  const std::filesystem::path& root() const { return root_; }

  // ---- paths: each checks its ids (and name) first and touches no file ----
  // <root>/objects/<site id>.
  Result<std::filesystem::path> object_dir(std::string_view site_id) const;
  // <site folder>/surveys/<survey id>; the survey id is checked before the site id.
  Result<std::filesystem::path> survey_dir(std::string_view site_id, std::string_view survey_id) const;
  // <survey folder>/photos of the survey's object_id and id.
  Result<std::filesystem::path> photos_dir(const Survey& survey) const;
  // <survey folder>/photos/<name>; the name is checked first (photo-name rule), then the ids.
  Result<std::filesystem::path> photo_path(std::string_view site_id, std::string_view survey_id,
                                           std::string_view photo_name) const;

  // ---- sites ----
  // Every site with briefs of its surveys, sorted by the name in Unicode lower case (stable).
  // The first unreadable or damaged file fails the whole list.
  Result<std::vector<ObjectEntry>> list() const;
  // `not_found` "Объект не найден — возможно, его удалили." when object.json is absent.
  Result<SiteObject> object(std::string_view site_id) const;
  // A new site with the trimmed name; a blank name is `invalid` "Укажите название объекта.".
  Result<SiteObject> create_object(std::string_view name) const;
  // Writes the record exactly as given over a site that must still exist.
  Result<void> save_object(const SiteObject& object) const;
  // Deletes the site folder with everything in it; an absent site is success.
  Result<void> delete_object(std::string_view site_id) const;

  // ---- surveys ----
  // The site's surveys, newest date first, then newest `created` first (stable).
  Result<std::vector<Survey>> surveys(std::string_view site_id) const;
  // `not_found` "Обследование не найдено — возможно, его удалили." when survey.json is absent.
  Result<Survey> survey(std::string_view site_id, std::string_view survey_id) const;
  // A new empty survey of an existing site, with the trimmed title.
  Result<Survey> create_survey(std::string_view site_id, const datetime::Date& date, std::string_view title,
                               const settings::AnalysisSettings& settings) const;
  // Writes survey.json, creating the survey folder; the site is not checked.
  Result<void> save_survey(const Survey& survey) const;
  // Deletes the survey folder with its copies; an absent survey is success.
  Result<void> delete_survey(std::string_view site_id, std::string_view survey_id) const;

  // ---- flights and photos ----
  // Reads the log (a failure is `invalid` "<file name>: <reader's text>", nothing copied),
  // copies it into raw/ under a free cleaned name, appends its FlightFile, re-reads every
  // flight to reorder them by their first reading (unreadable ones first, stable) and writes
  // the survey. Gives the flight read from the source.
  Result<devices::Flight> add_flight(Survey& survey, const std::filesystem::path& source,
                                     const devices::DeviceProfile& profile) const;
  // Drops every FlightFile stored under `stored` (none: `not_found` "Такого полёта в
  // обследовании нет."), deletes raw/<stored> if present and writes the survey. A stored name
  // that is not one plain file name deletes nothing.
  Result<void> remove_flight(Survey& survey, std::string_view stored) const;
  // One flight per FlightFile, in order, each read with its own profile copy; a log that
  // cannot be read gives an empty flight with the warning "Файл не читается: {}". The logs are
  // read in parallel, one task each on a pool of at most the machine's cores. Fails only on bad
  // ids (or memory running out around the readers).
  Result<std::vector<devices::Flight>> load_flights(const Survey& survey) const;
  // Copies the photo into photos/ under a free cleaned name and appends that name; false when
  // a listed photo already has the cleaned name. The survey is not written, and the copy is not
  // yet flushed: before writing a survey that names it, the caller passes the new names to
  // `flush_files` (files.hpp) with `photos_dir`, so that they are on the disk first.
  Result<bool> add_photo(Survey& survey, const std::filesystem::path& source) const;

  // ---- routes ----
  // The routes in <site folder>/tracks (files whose extension is exactly "json"), sorted by
  // name bytewise (stable); an absent folder gives none.
  Result<std::vector<tracks::Track>> tracks(std::string_view site_id) const;
  // Stores the route of an existing site under a new "t" id and gives it back with that id.
  Result<tracks::Track> add_track(std::string_view site_id, const tracks::Track& track) const;
  // Deletes the route's file; an absent one is success. The route id is checked first.
  Result<void> delete_track(std::string_view site_id, std::string_view route_id) const;

 private:
  Store(std::filesystem::path root, IdSource ids) : root_(std::move(root)), ids_(ids) {}

  // A new id whose folder or file (`target` of the id) is still absent.
  template <class Target>
  Result<std::string> fresh_id(char prefix, Target target) const;

  std::filesystem::path root_;
  IdSource ids_;
};

}  // namespace olvix::store
