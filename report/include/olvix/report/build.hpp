// build.hpp: assembles the survey act as a Document from an analysed survey and the act's options.
//
// One pass, block after block, in the act's fixed order. It never fails: a missing text prints
// "—", NaN prints "NaN", a photo the loader cannot give or that is no JPEG is skipped, and a
// map that is no JPEG leaves no picture. It reads nothing but through the photo loader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "olvix/core/analysis.hpp"
#include "olvix/core/datetime.hpp"
#include "olvix/core/store/records.hpp"
#include "olvix/report/model.hpp"
#include "olvix/report/options.hpp"

namespace olvix::report::build {

// The whole content of a survey photo by its file name, or a null buffer when it cannot be
// read. Called only for the photos of hotspot cards, anew for every card.
using PhotoLoader = std::function<model::Bytes(std::string_view file_name)>;

// Everything one act is made of; `make` in the command layer fills it.
struct ReportInput {
  model::Bytes map;  // the JPEG snapshot of the survey map; null for none
  store::SiteObject object;
  store::Survey survey;
  analysis::SurveyAnalysis analysis;
  ReportOptions options;
  PhotoLoader photo_loader;  // may be empty: then no photo is found
  std::string version;       // the application's version, printed in section 3
  std::int32_t utc_offset_minutes = 180;
  datetime::Instant now;     // "today" when the options give no date
};

model::Document build(const ReportInput& input);

}  // namespace olvix::report::build
