#include "olvix/app/commands/report.hpp"

namespace olvix::app::commands::report {

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::report
