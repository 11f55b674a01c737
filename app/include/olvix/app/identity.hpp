// identity.hpp: who the application is: the names the shell, the data folder and the page use.
#pragma once

#include <string_view>

#include "olvix/app/commands/version.hpp"

namespace olvix::app {

inline constexpr std::string_view product_title = "Corvanti Olvix";
inline constexpr std::string_view package_name = "corvanti-olvix";
// The maker's domain reversed, then the product word: the data folder's name and the
// single-instance name on the session bus.
inline constexpr std::string_view app_identifier = "ru.corvanti.olvix";

}  // namespace olvix::app
