// version.hpp: the application's version text, as the shell reports its package version.
#pragma once

#include <string_view>

namespace olvix::app {

// Written into the act and into the agreement's acceptance record, shown in the About dialog.
inline constexpr std::string_view app_version = "0.1.1";

}  // namespace olvix::app
