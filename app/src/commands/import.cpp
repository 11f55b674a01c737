// survey_import: a memory card or loose files into an existing survey, under the writer lock
// for the whole import, with one "import:progress" event before each file and one at the end.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "answers.hpp"
#include "olvix/app/args.hpp"
#include "olvix/app/commands/survey_args.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/import.hpp"
#include "olvix/core/prefs.hpp"
#include "olvix/core/text.hpp"
#include "survey_bodies.hpp"

namespace olvix::app::commands::survey {

namespace {

namespace fs = std::filesystem;

// A loose file is a photo by its extension alone; everything else is offered as a log, so that
// a log without the usual extension still reaches the profile the user chose.
bool is_photo_name(const fs::path& path) {
  const std::string extension = text::last_component(path).extension().string();
  if (extension.size() < 2 || !text::is_valid_utf8(extension)) return false;
  std::string lower = extension.substr(1);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "jpg" || lower == "jpeg";
}

// Posts and never waits: the import holds the writer lock, and the window thread may itself be
// waiting for that lock. A post that fails costs the page one bar update, never the import.
class ProgressPoster {
 public:
  explicit ProgressPoster(EventSink* sink) : sink_(sink) {}

  void operator()(std::uint64_t done, std::uint64_t total, std::string_view current) const noexcept {
    if (!sink_) return;
    try {
      sink_->emit("import:progress", json::to_text(Progress{done, total, std::string(current)}));
    } catch (...) {
      // The page misses one update; the files keep coming.
    }
  }

 private:
  EventSink* sink_;
};

std::string import_result(const store::Survey& survey, const import::ImportReport& report) {
  json::Writer w;
  w.begin_object();
  w.member("survey", survey);
  w.member("report", report);
  w.end_object();
  return w.take();
}

}  // namespace

Answer survey_import(Context& context, const json::Value& args) {
  OLVIX_ARG(request, args::record<ImportRequest>(args, "survey_import", "request"));
  AppState& state = *context.state;

  std::vector<fs::path> logs;
  std::vector<fs::path> photos;
  for (const std::string& folder : request.folders) {
    auto found = import::collect(fs::path(folder));
    if (!found) return message(fmt::format("Папка {} не читается: {}", folder, system_text(found.error())));
    logs.insert(logs.end(), std::make_move_iterator(found->logs.begin()), std::make_move_iterator(found->logs.end()));
    photos.insert(photos.end(), std::make_move_iterator(found->photos.begin()),
                  std::make_move_iterator(found->photos.end()));
  }
  for (const std::string& file : request.files) {
    fs::path path(file);
    (is_photo_name(path) ? photos : logs).push_back(std::move(path));
  }
  if (logs.empty() && photos.empty()) return message("В выбранном нет ни файлов прибора, ни снимков.");

  const prefs::Preferences prefs = prefs::Preferences::load(state.prefs_path);
  std::optional<devices::DeviceProfile> profile;
  if (request.profile_id) {
    // Looked up even for photos only: a profile deleted meanwhile is told before anything moves.
    for (auto& candidate : prefs::Preferences::all_profiles(prefs)) {
      if (candidate.id == *request.profile_id) {
        profile = std::move(candidate);
        break;
      }
    }
    if (!profile) return message("Профиль прибора не найден — возможно, его удалили.");
  }

  store::Result<store::Survey> survey;
  store::Result<import::ImportReport> report;
  {
    std::lock_guard guard(state.lock);
    survey = state.store.survey(request.object_id, request.survey_id);
    if (!survey) return err(std::move(survey).error());
    report = import::import(state.store, *survey, logs, photos, profile, ProgressPoster(context.events));
  }
  if (!report) return err(std::move(report).error());
  return import_result(*survey, *report);
}

}  // namespace olvix::app::commands::survey
