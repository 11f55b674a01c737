#include "olvix/app/commands/survey.hpp"

namespace olvix::app::commands::survey {

SchemeResponse photo_response(const AppState&, std::string_view) { return SchemeResponse{404, {}, {}}; }

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::survey
