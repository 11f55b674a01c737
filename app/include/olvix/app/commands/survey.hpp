// survey.hpp: the survey commands' rows of the command table.
#pragma once

#include <span>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::survey {

std::span<const Command> table();

}  // namespace olvix::app::commands::survey
