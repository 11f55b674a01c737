// report.hpp: the report commands' rows of the command table.
#pragma once

#include <span>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::report {

std::span<const Command> table();

}  // namespace olvix::app::commands::report
