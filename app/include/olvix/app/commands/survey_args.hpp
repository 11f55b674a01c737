// survey_args.hpp: the records the survey commands read from the page and the progress they send.
//
// Each reader takes a JSON object or the same fields as an array in declaration order, the way
// the page's platform layer may serialise a tuple; a missing key gives "missing field `{}`",
// keys it does not define are ignored, a wrong type gives the reader's type message. A key
// given twice never gets here: the arguments' parser refuses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"
#include "olvix/core/store/records.hpp"

namespace olvix::app::commands::survey {

// The `edit` of survey_update: all four keys required (array form: exactly four elements).
struct SurveyEdit {
  datetime::Date date;
  std::string title;  // trimmed when applied
  store::SurveyDetails details;
  settings::AnalysisSettings settings;
};
json::Status read(const json::Value& v, SurveyEdit& out);

// The `request` of survey_import: the two ids required, the rest defaulted (array form: up to
// five elements, the first two required). A null `profile_id` is no profile.
struct ImportRequest {
  std::string object_id;
  std::string survey_id;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::optional<std::string> profile_id;
};
json::Status read(const json::Value& v, ImportRequest& out);

// The payload of "import:progress": done, total, current.
struct Progress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string current;  // file name about to be handled; empty in the last event
};
void write(json::Writer& w, const Progress& p);

}  // namespace olvix::app::commands::survey
