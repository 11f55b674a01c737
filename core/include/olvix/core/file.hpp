// file.hpp: reads a file's bytes, refusing anything that is not a regular file.
//
// Every reader of outside files (logs, routes, store files, preferences) comes through here,
// so none of them can be made to wait forever on a named pipe or a device, and none reads
// more than its caller allows.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace olvix::file {

// At most `max_bytes` bytes from the start of the file (all of it by default). A folder gives
// `is_a_directory`, any other non-regular file `invalid_argument`; errors carry errno values
// in the generic category.
std::expected<std::string, std::error_code> read(const std::filesystem::path& path,
                                                 std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The whole file, or `file_too_large` when it holds more than `max_bytes`: refused on the size
// fstat gives before a byte is read, and again if it grows past the cap while being read.
// Otherwise as `read`.
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path, std::size_t max_bytes);

// At most the first `head_bytes` of a file that fstat finds no larger than `max_file_bytes`;
// a larger one is `file_too_large` and nothing is read.
std::expected<std::string, std::error_code> read_head(const std::filesystem::path& path, std::size_t head_bytes,
                                                      std::size_t max_file_bytes);

}  // namespace olvix::file
