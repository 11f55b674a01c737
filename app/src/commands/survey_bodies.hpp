// survey_bodies.hpp: the bodies of the survey module that live in files of their own, for its
// command table.
#pragma once

#include "olvix/app/command.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app::commands::survey {

Answer survey_import(Context& context, const json::Value& args);    // import.cpp
Answer csv_preview(Context& context, const json::Value& args);      // csv.cpp
Answer csv_try_mapping(Context& context, const json::Value& args);  // csv.cpp

}  // namespace olvix::app::commands::survey
