// envelope.hpp: the one JSON text a call's reply carries to the page.
//
// {"ok":true,"value":…} or {"ok":false,"error":"text"}: the page resolves with the value or
// rejects with the plain text. A success's JSON is appended once, so a large answer costs one
// copy.
#pragma once

#include <string>
#include <string_view>

#include "olvix/app/command.hpp"

namespace olvix::app {

std::string envelope(const Answer& answer);
std::string ok_envelope(std::string_view value_json);
std::string error_envelope(std::string_view text);

}  // namespace olvix::app
