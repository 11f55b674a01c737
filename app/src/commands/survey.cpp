// The store and preference commands: thin bodies over the survey store, the preferences file
// and the route reader. A writer takes AppState::lock after its arguments have decoded, holds
// it from its first store or preferences call to its last, and builds its answer after
// releasing it, so that a reader of the window thread is never kept waiting by serialisation.
#include "olvix/app/commands/survey.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "answers.hpp"
#include "olvix/app/args.hpp"
#include "olvix/app/commands/survey_args.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/analysis.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/prefs.hpp"
#include "olvix/core/text.hpp"
#include "olvix/core/tracks/read.hpp"
#include "survey_bodies.hpp"

namespace olvix::app::commands::survey {

namespace {

using Guard = std::unique_lock<std::mutex>;

AppState& state_of(Context& context) { return *context.state; }

Answer prefs_get(Context& context, const json::Value&) {
  return json_answer(prefs::Preferences::load(state_of(context).prefs_path));
}

Answer prefs_save(Context& context, const json::Value& args) {
  OLVIX_ARG(received, args::record<prefs::Preferences>(args, "prefs_save", "prefs"));
  AppState& state = state_of(context);
  std::expected<void, std::error_code> saved;
  {
    Guard guard(state.lock);
    // Built-in profiles come from the program itself; a stored copy would shadow a newer one.
    const auto builtin = devices::DeviceProfile::builtin();
    std::erase_if(received.profiles, [&](const devices::DeviceProfile& profile) {
      return std::ranges::any_of(builtin, [&](const auto& b) { return b.id == profile.id; });
    });
    saved = prefs::Preferences::save(received, state.prefs_path);
  }
  if (!saved) return message(fmt::format("Настройки не сохранились: {}", system_text(saved.error())));
  return empty_answer();
}

Answer profiles_list(Context& context, const json::Value&) {
  return json_answer(prefs::Preferences::all_profiles(prefs::Preferences::load(state_of(context).prefs_path)));
}

Answer store_location(Context& context, const json::Value&) {
  return json_answer(text::path_text(state_of(context).store.root()));
}

Answer objects_list(Context& context, const json::Value&) {
  auto list = state_of(context).store.list();
  if (!list) return err(std::move(list).error());
  return json_answer(*list);
}

Answer object_create(Context& context, const json::Value& args) {
  OLVIX_ARG(name, args::text(args, "object_create", "name"));
  AppState& state = state_of(context);
  store::Result<store::SiteObject> created;
  {
    Guard guard(state.lock);
    created = state.store.create_object(name);
  }
  if (!created) return err(std::move(created).error());
  return json_answer(*created);
}

Answer object_save(Context& context, const json::Value& args) {
  OLVIX_ARG(object, args::record<store::SiteObject>(args, "object_save", "object"));
  AppState& state = state_of(context);
  store::Result<void> saved;
  {
    Guard guard(state.lock);
    saved = state.store.save_object(object);
  }
  if (!saved) return err(std::move(saved).error());
  return empty_answer();
}

Answer object_delete(Context& context, const json::Value& args) {
  OLVIX_ARG(id, args::text(args, "object_delete", "id"));
  AppState& state = state_of(context);
  store::Result<void> deleted;
  {
    Guard guard(state.lock);
    deleted = state.store.delete_object(id);
  }
  if (!deleted) return err(std::move(deleted).error());
  return empty_answer();
}

Answer tracks_list(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "tracks_list", "objectId"));
  auto list = state_of(context).store.tracks(object_id);
  if (!list) return err(std::move(list).error());
  return json_answer(*list);
}

// TrackImport, tagged by `kind` first.
std::string added_answer(const tracks::Track& track) {
  json::Writer w;
  w.begin_object();
  w.member("kind", "added");
  w.member("track", track);
  w.end_object();
  return w.take();
}

std::string need_crs_answer(std::string_view text) {
  json::Writer w;
  w.begin_object();
  w.member("kind", "need_crs");
  w.member("message", text);
  w.end_object();
  return w.take();
}

Answer track_import(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "track_import", "objectId"));
  OLVIX_ARG(path, args::text(args, "track_import", "path"));
  OLVIX_ARG(options, args::record<tracks::TrackOptions>(args, "track_import", "options"));
  // Reading and converting a large route can take a while; no writer waits for it, and the
  // site is only checked once the file has proved readable.
  const std::filesystem::path file(path);
  auto track = tracks::read_route(file, options);
  if (!track) {
    if (track.error().kind == tracks::TrackError::Kind::need_crs) return need_crs_answer(track.error().text);
    return message(std::move(track.error().text));
  }
  AppState& state = state_of(context);
  store::Result<tracks::Track> stored;
  {
    Guard guard(state.lock);
    stored = state.store.add_track(object_id, *track);
  }
  if (!stored) return err(std::move(stored).error());
  return added_answer(*stored);
}

Answer track_delete(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "track_delete", "objectId"));
  OLVIX_ARG(track_id, args::text(args, "track_delete", "trackId"));
  AppState& state = state_of(context);
  store::Result<void> deleted;
  {
    Guard guard(state.lock);
    deleted = state.store.delete_track(object_id, track_id);
  }
  if (!deleted) return err(std::move(deleted).error());
  return empty_answer();
}

Answer survey_get(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_get", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "survey_get", "surveyId"));
  auto survey = state_of(context).store.survey(object_id, survey_id);
  if (!survey) return err(std::move(survey).error());
  return json_answer(*survey);
}

Answer survey_create(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_create", "objectId"));
  OLVIX_ARG(date, args::date(args, "survey_create", "date"));
  OLVIX_ARG(title, args::text(args, "survey_create", "title"));
  AppState& state = state_of(context);
  store::Result<store::Survey> created;
  {
    Guard guard(state.lock);
    // A copy: later changes of the defaults never reach this survey.
    const auto defaults = prefs::Preferences::load(state.prefs_path).default_settings;
    created = state.store.create_survey(object_id, date, title, defaults);
  }
  if (!created) return err(std::move(created).error());
  return json_answer(*created);
}

Answer survey_update(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_update", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "survey_update", "surveyId"));
  OLVIX_ARG(edit, args::record<SurveyEdit>(args, "survey_update", "edit"));
  AppState& state = state_of(context);
  store::Result<store::Survey> survey;
  {
    // Read inside the lock: the survey changed is the one on the disk now, with the flights
    // and photos an import may just have added.
    Guard guard(state.lock);
    survey = state.store.survey(object_id, survey_id);
    if (survey) {
      survey->title = std::string(text::trim(edit.title));
      survey->date = edit.date;
      survey->details = std::move(edit.details);
      survey->settings = edit.settings;
      if (auto saved = state.store.save_survey(*survey); !saved) survey = std::unexpected(std::move(saved).error());
    }
  }
  if (!survey) return err(std::move(survey).error());
  return json_answer(*survey);
}

Answer survey_delete(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_delete", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "survey_delete", "surveyId"));
  AppState& state = state_of(context);
  store::Result<void> deleted;
  {
    Guard guard(state.lock);
    deleted = state.store.delete_survey(object_id, survey_id);
  }
  if (!deleted) return err(std::move(deleted).error());
  return empty_answer();
}

Answer survey_remove_flight(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_remove_flight", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "survey_remove_flight", "surveyId"));
  OLVIX_ARG(stored, args::text(args, "survey_remove_flight", "stored"));
  AppState& state = state_of(context);
  store::Result<store::Survey> survey;
  {
    Guard guard(state.lock);
    survey = state.store.survey(object_id, survey_id);
    if (survey) {
      if (auto removed = state.store.remove_flight(*survey, stored); !removed)
        survey = std::unexpected(std::move(removed).error());
    }
  }
  if (!survey) return err(std::move(survey).error());
  return json_answer(*survey);
}

// No lock: the analysis only reads, and each store file it reads is replaced whole. The answer
// is streamed once into its string, which moves into the envelope as it is.
Answer survey_analyze(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "survey_analyze", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "survey_analyze", "surveyId"));
  const store::Store& store = state_of(context).store;
  auto survey = store.survey(object_id, survey_id);
  if (!survey) return err(std::move(survey).error());
  auto analysis = analysis::analyze(store, *survey);
  if (!analysis) return err(std::move(analysis).error());
  return analysis::to_json(*analysis);
}

constexpr std::array commands{
    Command{"prefs_get", Runs::short_, prefs_get},
    Command{"prefs_save", Runs::short_, prefs_save},
    Command{"profiles_list", Runs::short_, profiles_list},
    Command{"store_location", Runs::short_, store_location},
    Command{"objects_list", Runs::short_, objects_list},
    Command{"object_create", Runs::short_, object_create},
    Command{"object_save", Runs::short_, object_save},
    Command{"object_delete", Runs::short_, object_delete},
    Command{"tracks_list", Runs::short_, tracks_list},
    Command{"track_import", Runs::short_, track_import},
    Command{"track_delete", Runs::short_, track_delete},
    Command{"survey_get", Runs::short_, survey_get},
    Command{"survey_create", Runs::short_, survey_create},
    Command{"survey_update", Runs::short_, survey_update},
    Command{"survey_delete", Runs::short_, survey_delete},
    Command{"survey_remove_flight", Runs::short_, survey_remove_flight},
    Command{"csv_preview", Runs::short_, csv_preview},
    Command{"csv_try_mapping", Runs::short_, csv_try_mapping},
    Command{"survey_import", Runs::long_, survey_import},
    Command{"survey_analyze", Runs::long_, survey_analyze},
};

}  // namespace

std::span<const Command> table() { return commands; }

}  // namespace olvix::app::commands::survey
