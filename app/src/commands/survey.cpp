#include "olvix/app/commands/survey.hpp"

namespace olvix::app::commands::survey {

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::survey
