#include "olvix/app/commands/maps.hpp"

namespace olvix::app::commands::maps {

std::unique_ptr<Maps> Maps::new_(const std::optional<std::filesystem::path>&,
                                 const std::optional<std::filesystem::path>&) {
  return std::make_unique<Maps>();
}

SchemeResponse tile_response(const Maps&, std::string_view) { return SchemeResponse{500, {}, {}}; }

std::span<const Command> table() { return {}; }

}  // namespace olvix::app::commands::maps
