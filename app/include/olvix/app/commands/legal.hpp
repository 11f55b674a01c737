// legal.hpp: the legal commands' rows of the command table.
#pragma once

#include <span>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::legal {

std::span<const Command> table();

}  // namespace olvix::app::commands::legal
