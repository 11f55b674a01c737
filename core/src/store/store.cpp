/*
 * Keeps sites, surveys, photos and routes as files under one root folder. A site is
 * objects/<id>/object.json, its surveys lie in surveys/<id>/survey.json with photos and raw log
 * copies beside them, and its routes are tracks/<id>.json. Public methods first turn ids into a
 * path through object_dir or survey_dir, which check them, and then read, write or delete there;
 * failures come back as StoreError results. New records take their id from fresh_id. The flight
 * and photo methods also change the caller's Survey: remove_flight saves it, while add_photo
 * leaves the saving to the caller.
 */
#include "olvix/core/store/store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "olvix/core/store/files.hpp"
#include "olvix/core/store/json_file.hpp"
#include "olvix/core/store/names.hpp"
#include "olvix/core/text.hpp"
#include "store/texts.hpp"

namespace olvix::store {
namespace fs = std::filesystem;

namespace {

// The presence of this file is what makes a folder count as a site; a folder without it is skipped
// by list() and not found by object(). survey_file does the same for surveys.
constexpr std::string_view object_file = "object.json";
constexpr std::string_view survey_file = "survey.json";
// One full round of the counter within one millisecond; beyond it a standing clock can only
// repeat ids already tried.
constexpr int max_id_attempts = 1000;

// Carries an error from a result of one value type to a result of another. The argument must hold
// an error, so call it only after the result has tested false.
template <class T>
std::unexpected<StoreError> fail(Result<T>&& r) {
  return std::unexpected(std::move(r).error());
}

// The entries of a folder in the order the file system gives them.
Result<std::vector<fs::path>> folder_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  std::vector<fs::path> entries;
  while (it != fs::directory_iterator()) {
    entries.push_back(it->path());
    // The error_code form is used because a plain ++ reports failure by throwing. After a failed
    // step the iterator equals the end, so without the test below a broken listing would pass for
    // a complete one.
    it.increment(ec);
    if (ec) return std::unexpected(StoreError::io(ec));
  }
  return entries;
}

// A new id must not land on anything already there, not even a dangling link, or its write
// would replace another record.
Result<bool> name_taken(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Tested before ec, because a missing path may also set ec, and a free id would then be reported
  // as an I/O failure.
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) return std::unexpected(StoreError::io(ec));
  return true;
}

// The record in `file`, or nothing when the file is absent. The read comes first and presence
// is asked only when it fails: a listing then costs one open per file instead of a stat and an
// open, with the same outcome.
template <class T>
Result<std::optional<T>> read_if_present(const fs::path& file) {
  auto record = read_json<T>(file);
  if (record) return std::optional<T>(std::move(*record));
  // A file that is still there but could not be read keeps its error, so one unreadable record
  // fails the whole listing instead of silently dropping out of it.
  if (!is_present(file)) return std::optional<T>();
  return fail(std::move(record));
}

// A folder that is already gone counts as success, so a delete can be repeated.
Result<void> remove_tree(const fs::path& folder) {
  if (!is_present(folder)) return {};
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return {};
}

}  // namespace

// Draws ids until `target`, which maps an id to the path its record would use, gives a path that
// is not taken. An error from `target` or from the file system ends the search at once. Nothing is
// created here: the id becomes taken only when the caller writes the record.
template <class Target>
Result<std::string> Store::fresh_id(char prefix, Target target) const {
  for (int attempt = 0; attempt < max_id_attempts; ++attempt) {
    std::string id = new_id(prefix, ids_);
    auto path = target(id);
    if (!path) return fail(std::move(path));
    auto taken = name_taken(*path);
    if (!taken) return fail(std::move(taken));
    if (!*taken) return id;
  }
  return std::unexpected(StoreError::io(texts::no_free_id));
}

// Creates root/objects up front, so list() can walk it without a presence test. A folder that
// already exists is no error.
Result<Store> Store::open(const fs::path& root, IdSource ids) {
  std::error_code ec;
  fs::create_directories(root / "objects", ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return Store(root, ids);
}

// ---- paths ----

Result<fs::path> Store::object_dir(std::string_view site_id) const {
  // The id becomes a folder name, so it is checked before it is joined to the root. Every path
  // below a site passes through here.
  if (auto ok = check_id(site_id); !ok) return fail(std::move(ok));
  return root_ / "objects" / site_id;
}

Result<fs::path> Store::survey_dir(std::string_view site_id, std::string_view survey_id) const {
  // The survey id is checked before the site id, so when both are bad the error is about the
  // survey.
  if (auto ok = check_id(survey_id); !ok) return fail(std::move(ok));
  auto site = object_dir(site_id);
  if (!site) return site;
  return *site / "surveys" / survey_id;
}

Result<fs::path> Store::photos_dir(const Survey& survey) const {
  // Both ids come from the record itself and still go through the same checks as ids passed in by
  // a caller.
  auto dir = survey_dir(survey.object_id, survey.id);
  if (!dir) return dir;
  return *dir / "photos";
}

Result<fs::path> Store::photo_path(std::string_view site_id, std::string_view survey_id,
                                   std::string_view photo_name) const {
  // The name is the last part of the path and is refused here before any path is built.
  if (auto ok = check_photo_name(photo_name); !ok) return fail(std::move(ok));
  auto dir = survey_dir(site_id, survey_id);
  if (!dir) return dir;
  return *dir / "photos" / photo_name;
}

// ---- sites ----

Result<std::vector<ObjectEntry>> Store::list() const {
  auto entries = folder_entries(root_ / "objects");
  if (!entries) return fail(std::move(entries));

  std::vector<ObjectEntry> sites;
  for (const fs::path& entry : *entries) {
    auto object = read_if_present<SiteObject>(entry / object_file);
    if (!object) return fail(std::move(object));
    if (!*object) continue;
    // The id recorded in the file, not the folder's name, names the site's surveys.
    auto site_surveys = surveys((*object)->id);
    if (!site_surveys) return fail(std::move(site_surveys));
    // The object is moved only now, because its id was still needed to read the surveys above.
    ObjectEntry site{std::move(**object), {}};
    site.surveys.reserve(site_surveys->size());
    for (Survey& s : *site_surveys)
      site.surveys.push_back({std::move(s.id), s.date, std::move(s.title), s.flights.size(), s.photos.size()});
    sites.push_back(std::move(site));
  }

  // Lower-cased once per site, not once per comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(sites.size());
  for (std::size_t index = 0; index < sites.size(); ++index)
    keys.emplace_back(text::to_lower(sites[index].object.name), index);
  // Only the lower-cased name is compared, so sites with equal names keep the order of the folder
  // listing. For "b", "A" the keys (b,0), (a,1) become (a,1), (b,0), and the result is "A", "b".
  std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
  std::vector<ObjectEntry> sorted;
  sorted.reserve(sites.size());
  // Each index occurs once in keys, so no site is moved from twice.
  for (const auto& [key, index] : keys) sorted.push_back(std::move(sites[index]));
  return sorted;
}

Result<SiteObject> Store::object(std::string_view site_id) const {
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  const fs::path file = *dir / object_file;
  // Asked before the read, so that a deleted site gives not_found with its own message instead of
  // a read error.
  if (!is_present(file)) return std::unexpected(StoreError::not_found(std::string(texts::object_not_found)));
  return read_json<SiteObject>(file);
}

Result<SiteObject> Store::create_object(std::string_view name) const {
  const std::string_view trimmed = text::trim(name);
  if (trimmed.empty()) return std::unexpected(StoreError::invalid(std::string(texts::blank_object_name)));
  // The candidate's whole folder must be free, not just its object.json, so leftovers of another
  // site are never taken over.
  auto id = fresh_id('o', [this](std::string_view candidate) { return object_dir(candidate); });
  if (!id) return fail(std::move(id));
  SiteObject object{std::move(*id), std::string(trimmed), {}, {}, {}, ids_.now()};
  auto dir = object_dir(object.id);
  if (!dir) return fail(std::move(dir));
  if (auto written = write_json(*dir / object_file, object); !written) return fail(std::move(written));
  return object;
}

// Overwrites an existing site only. The stored record is read first, so saving a site that has
// been deleted fails with not_found instead of bringing it back, and a stored record that cannot
// be read also stops the save.
Result<void> Store::save_object(const SiteObject& object) const {
  if (text::is_blank(object.name)) return std::unexpected(StoreError::invalid(std::string(texts::blank_object_name)));
  // `this->` is needed because the parameter hides the method of the same name.
  if (auto stored = this->object(object.id); !stored) return fail(std::move(stored));
  auto dir = object_dir(object.id);
  if (!dir) return fail(std::move(dir));
  return write_json(*dir / object_file, object);
}

// Takes the site's surveys, photos, log copies and routes with it, since they all lie inside its
// folder. An unknown but well-formed id succeeds.
Result<void> Store::delete_object(std::string_view site_id) const {
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  return remove_tree(*dir);
}

// ---- surveys ----

Result<std::vector<Survey>> Store::surveys(std::string_view site_id) const {
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  const fs::path folder = *dir / "surveys";
  std::vector<Survey> found;
  // No surveys folder means no surveys. The site itself is not looked up, so an unknown site also
  // gives an empty list.
  if (!is_present(folder)) return found;
  auto entries = folder_entries(folder);
  if (!entries) return fail(std::move(entries));
  for (const fs::path& entry : *entries) {
    auto survey = read_if_present<Survey>(entry / survey_file);
    if (!survey) return fail(std::move(survey));
    if (*survey) found.push_back(std::move(**survey));
  }
  // Latest survey date first, and among equal dates the latest created first. Surveys equal in
  // both keep the listing order.
  std::ranges::stable_sort(found, [](const Survey& a, const Survey& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.created > b.created;
  });
  return found;
}

Result<Survey> Store::survey(std::string_view site_id, std::string_view survey_id) const {
  auto dir = survey_dir(site_id, survey_id);
  if (!dir) return fail(std::move(dir));
  const fs::path file = *dir / survey_file;
  if (!is_present(file)) return std::unexpected(StoreError::not_found(std::string(texts::survey_not_found)));
  return read_json<Survey>(file);
}

Result<Survey> Store::create_survey(std::string_view site_id, const datetime::Date& date, std::string_view title,
                                    const settings::AnalysisSettings& settings) const {
  // The site must exist first; otherwise the survey would be written below a folder without
  // object.json, which list() skips.
  if (auto site = object(site_id); !site) return fail(std::move(site));
  auto id = fresh_id('s', [&](std::string_view candidate) { return survey_dir(site_id, candidate); });
  if (!id) return fail(std::move(id));
  Survey survey;
  survey.id = std::move(*id);
  survey.object_id = std::string(site_id);
  survey.date = date;
  survey.title = std::string(text::trim(title));
  survey.created = ids_.now();
  survey.settings = settings;
  if (auto saved = save_survey(survey); !saved) return fail(std::move(saved));
  return survey;
}

// Unlike save_object, this does not ask for a stored record, because create_survey uses it for the
// first write. It replaces whatever survey.json holds.
Result<void> Store::save_survey(const Survey& survey) const {
  auto dir = survey_dir(survey.object_id, survey.id);
  if (!dir) return fail(std::move(dir));
  return write_json(*dir / survey_file, survey);
}

// Removes the photos and log copies along with the record; a survey that is already gone counts as
// success.
Result<void> Store::delete_survey(std::string_view site_id, std::string_view survey_id) const {
  auto dir = survey_dir(site_id, survey_id);
  if (!dir) return fail(std::move(dir));
  return remove_tree(*dir);
}

// ---- flights and photos (reading logs lives in flights.cpp) ----

Result<void> Store::remove_flight(Survey& survey, std::string_view stored) const {
  // Resolved first, so bad ids fail before the caller's survey is changed.
  auto dir = survey_dir(survey.object_id, survey.id);
  if (!dir) return fail(std::move(dir));
  // Erases every entry with this stored name. With no match the method stops here, before touching
  // the disk.
  const auto removed = std::erase_if(survey.flights, [&](const FlightFile& f) { return f.stored == stored; });
  if (removed == 0) return std::unexpected(StoreError::not_found(std::string(texts::flight_not_found)));
  // The copy is deleted under the stored name itself: cleaning it again could name another
  // flight's copy (" log.csv" cleans to "log.csv"), and a name that is not one plain file
  // name could reach outside the survey, so such a name deletes nothing.
  if (is_plain_name(stored)) {
    const fs::path copy = *dir / "raw" / stored;
    if (is_present(copy)) {
      std::error_code ec;
      fs::remove(copy, ec);
      if (ec) return std::unexpected(StoreError::io(ec));
    }
  }
  // Runs after the copy is gone, so when the deletion fails the stored record still lists the
  // flight, although the caller's survey no longer does.
  return save_survey(survey);
}

// Copies a photo into the survey's folder and adds its name to the survey in memory. True means
// added, false means the survey already lists it. The caller must save the survey afterwards.
Result<bool> Store::add_photo(Survey& survey, const fs::path& source) const {
  auto dir = photos_dir(survey);
  if (!dir) return fail(std::move(dir));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  const std::string name = text::file_name_text(source);
  if (name.empty()) return std::unexpected(StoreError::invalid(std::string(texts::photo_without_name)));
  // Duplicates are recognised by the cleaned file name, not by content, so a different picture
  // with the same name is skipped too.
  if (std::ranges::find(survey.photos, safe_name(name)) != survey.photos.end()) return false;
  std::string copy_name = free_name(*dir, name);
  // Not flushed here: an import copies hundreds of photos, and a flush of each copy and of the
  // folder after it cost two disk syncs per photo. The caller flushes all of them at once before
  // it writes the survey that names them.
  if (auto copied = copy_new_file(source, *dir / copy_name); !copied) return std::unexpected(StoreError::io(copied.error()));
  // Added only after the copy succeeded, so the survey never names a photo whose copy failed.
  survey.photos.push_back(std::move(copy_name));
  return true;
}

// ---- routes ----

Result<std::vector<tracks::Track>> Store::tracks(std::string_view site_id) const {
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  const fs::path folder = *dir / "tracks";
  std::vector<tracks::Track> found;
  if (!is_present(folder)) return found;
  auto entries = folder_entries(folder);
  if (!entries) return fail(std::move(entries));
  for (const fs::path& entry : *entries) {
    // Exactly "json": X.JSON and the temporary x.json.tmp are no routes.
    if (entry.extension() != ".json") continue;
    auto track = read_json<tracks::Track>(entry);
    if (!track) return fail(std::move(track));
    found.push_back(std::move(*track));
  }
  // Names are compared as stored, without the lower-casing that list() does.
  std::ranges::stable_sort(found, {}, &tracks::Track::name);
  return found;
}

// Stores a copy of the route under a new id and returns that copy. The id in the argument is
// ignored, so adding the same route twice gives two files.
Result<tracks::Track> Store::add_track(std::string_view site_id, const tracks::Track& track) const {
  if (auto site = object(site_id); !site) return fail(std::move(site));
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  const fs::path folder = *dir / "tracks";
  // The return type is spelled out because fresh_id tests the target's result for an error, which
  // a bare path could not offer.
  auto route_file = [&](std::string_view id) -> Result<fs::path> { return folder / (std::string(id) + ".json"); };
  auto id = fresh_id('t', route_file);
  if (!id) return fail(std::move(id));
  tracks::Track stored = track;
  stored.id = std::move(*id);
  if (auto written = write_json(folder / (stored.id + ".json"), stored); !written) return fail(std::move(written));
  return stored;
}

Result<void> Store::delete_track(std::string_view site_id, std::string_view route_id) const {
  // The route id becomes part of a file name, so it is checked before the path is built. A route
  // that is already gone counts as success.
  if (auto ok = check_route_id(route_id); !ok) return fail(std::move(ok));
  auto dir = object_dir(site_id);
  if (!dir) return fail(std::move(dir));
  const fs::path file = *dir / "tracks" / (std::string(route_id) + ".json");
  if (!is_present(file)) return {};
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) return std::unexpected(StoreError::io(ec));
  return {};
}

}  // namespace olvix::store
