// zip.hpp: a ZIP archive written in memory, the same bytes for the same entries.
//
// Only what a DOCX package needs: entries in the given order, each deflated (raw deflate at
// zlib's default level) or stored, all dated 1980-01-01 00:00 (MS-DOS date 0x0021, time 0),
// no extra fields, no comments, no ZIP64. libzip would need a source per entry and its own
// timestamps overridden for each; the format itself is a few fixed headers.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace olvix::report::zip {

enum class Method : std::uint16_t { stored = 0, deflated = 8 };

struct Entry {
  std::string_view name;
  std::span<const std::uint8_t> data;
  Method method = Method::deflated;
};

// The archive's bytes; the error text names what failed (zlib refused, over 4 GiB).
std::expected<std::string, std::string> write(std::span<const Entry> entries);

}  // namespace olvix::report::zip
