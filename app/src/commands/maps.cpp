#include "olvix/app/commands/maps.hpp"

namespace olvix::app::commands::maps {

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::maps
