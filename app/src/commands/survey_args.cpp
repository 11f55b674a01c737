#include "olvix/app/commands/survey_args.hpp"

#include <array>
#include <string_view>

namespace olvix::app::commands::survey {

namespace {

json::Status wrong_length(std::size_t got, std::string_view record, std::string_view expected) {
  return std::unexpected("invalid length " + std::to_string(got) + ", expected " + std::string(record) + " with " +
                         std::string(expected));
}

}  // namespace

json::Status read(const json::Value& v, SurveyEdit& out) {
  SurveyEdit edit;
  if (v.is_array()) {
    if (v.size() != 4) return wrong_length(v.size(), "struct SurveyEdit", "4 elements");
    OLVIX_TRY_READ(datetime::read(v[0], edit.date));
    OLVIX_TRY_READ(json::read(v[1], edit.title));
    OLVIX_TRY_READ(store::read(v[2], edit.details));
    OLVIX_TRY_READ(settings::read(v[3], edit.settings));
  } else {
    OLVIX_TRY_READ(json::expect_object(v, "struct SurveyEdit"));
    OLVIX_TRY_READ(json::required(v, "date", edit.date));
    OLVIX_TRY_READ(json::required(v, "title", edit.title));
    OLVIX_TRY_READ(json::required(v, "details", edit.details));
    OLVIX_TRY_READ(json::required(v, "settings", edit.settings));
  }
  out = std::move(edit);
  return {};
}

json::Status read(const json::Value& v, ImportRequest& out) {
  ImportRequest request;
  if (v.is_array()) {
    // The first two are required; absent trailing elements take their defaults.
    if (v.size() < 2 || v.size() > 5) return wrong_length(v.size(), "struct ImportRequest", "5 elements");
    OLVIX_TRY_READ(json::read(v[0], request.object_id));
    OLVIX_TRY_READ(json::read(v[1], request.survey_id));
    if (v.size() > 2) OLVIX_TRY_READ(json::read(v[2], request.folders));
    if (v.size() > 3) OLVIX_TRY_READ(json::read(v[3], request.files));
    if (v.size() > 4) OLVIX_TRY_READ(json::read(v[4], request.profile_id));
  } else {
    OLVIX_TRY_READ(json::expect_object(v, "struct ImportRequest"));
    OLVIX_TRY_READ(json::required(v, "object_id", request.object_id));
    OLVIX_TRY_READ(json::required(v, "survey_id", request.survey_id));
    OLVIX_TRY_READ(json::optional(v, "folders", request.folders));
    OLVIX_TRY_READ(json::optional(v, "files", request.files));
    OLVIX_TRY_READ(json::optional(v, "profile_id", request.profile_id));
  }
  out = std::move(request);
  return {};
}

void write(json::Writer& w, const Progress& p) {
  w.begin_object();
  w.member("done", p.done);
  w.member("total", p.total);
  w.member("current", p.current);
  w.end_object();
}

}  // namespace olvix::app::commands::survey
