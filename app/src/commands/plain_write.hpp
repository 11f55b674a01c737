// plain_write.hpp: one plain write of a whole small file in place of the old one.
//
// For files whose loss costs nothing stored: the agreement record (a lost one only asks for
// the acceptance again) and the cached map catalog (a half-written one reads as no catalog).
// Anything the user cannot get back goes through the store's own crash-safe writes instead.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace olvix::app::commands {

// Creates or truncates `path` and writes all of `bytes`; errors carry errno values in the
// generic category. `mode` is the new file's mode before the umask.
std::expected<void, std::error_code> write_whole(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode = 0666);

}  // namespace olvix::app::commands
