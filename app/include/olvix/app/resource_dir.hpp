// resource_dir.hpp: where the program's read-only files lie, found from its own executable.
//
// The install rules put the executable in <prefix>/bin and the agreement, the notices and the
// base map in <prefix>/share/corvanti-olvix; the build mirrors that beside its executables.
// Nothing else is consulted (no path of the build, no environment variable, no working
// folder), so an installed or moved program never reads from where it was built.
#pragma once

#include <filesystem>
#include <optional>

namespace olvix::app {

// <prefix>/share/corvanti-olvix for the absolute executable path <prefix>/bin/<name>, when that
// is a folder; none for a relative path or a missing folder.
std::optional<std::filesystem::path> resource_dir_of(const std::filesystem::path& executable);

// The same for the running program (/proc/self/exe, links resolved).
std::optional<std::filesystem::path> process_resource_dir();

}  // namespace olvix::app
