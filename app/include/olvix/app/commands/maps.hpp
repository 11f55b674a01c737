// maps.hpp: the maps commands' rows of the command table.
#pragma once

#include <span>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::maps {

std::span<const Command> table();

}  // namespace olvix::app::commands::maps
