#include "olvix/app/commands/legal.hpp"

namespace olvix::app::commands::legal {

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::legal
