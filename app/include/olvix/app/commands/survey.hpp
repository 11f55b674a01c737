// survey.hpp: the site, survey, route, preference, import, log-preview and analysis commands'
// rows, and the `photo` scheme body.
#pragma once

#include <span>
#include <string_view>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::survey {

// The body of the `photo` scheme, given the request's raw (not percent-decoded) path.
SchemeResponse photo_response(const AppState& state, std::string_view raw_path);

std::span<const Command> table();

}  // namespace olvix::app::commands::survey
