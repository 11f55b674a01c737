// maps.hpp: the maps state of the application, the `pmt` scheme body and the map commands' rows.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/command.hpp"

namespace olvix::app::commands::maps {

// The installed regions and the running downloads.
struct Maps {
  // Never fails: without a data folder the maps folder lies in the temporary directory.
  static std::unique_ptr<Maps> new_(const std::optional<std::filesystem::path>& resource_dir,
                                    const std::optional<std::filesystem::path>& data_dir);
};

// Where the map server lives and how the client talks to it.
struct Network {
  std::vector<std::string> servers;
};

// The body of the `pmt` scheme, given the request's raw (not percent-decoded) path.
SchemeResponse tile_response(const Maps& maps, std::string_view raw_path);

std::span<const Command> table();

}  // namespace olvix::app::commands::maps
