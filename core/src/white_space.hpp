// white_space.hpp: byte-level Unicode white space tests and trimming for the hot reader loops.
//
// The same set as text::is_white_space, matched on the UTF-8 bytes so that a cell of plain
// ASCII is trimmed without decoding, and so that broken UTF-8 is simply not white space.
#pragma once

#include <cstddef>
#include <string_view>

namespace olvix::detail {

inline bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length of the white space character that starts `s`, or 0.
inline std::size_t white_space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return is_ascii_white_space(b0) ? 1 : 0;
  if (s.size() < 2) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b0 == 0xC2) return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  if (s.size() < 3) return 0;
  const auto b2 = static_cast<unsigned char>(s[2]);
  switch (b0) {
    case 0xE1:  // U+1680
      return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (b1 == 0x80) return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
      return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
    case 0xE3:  // U+3000
      return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    default:
      return 0;
  }
}

// Length of the white space character that ends `s`, or 0.
inline std::size_t white_space_suffix(std::string_view s) {
  if (s.empty()) return 0;
  const auto last = static_cast<unsigned char>(s.back());
  if (last < 0x80) return is_ascii_white_space(last) ? 1 : 0;
  if (s.size() >= 2 && white_space_prefix(s.substr(s.size() - 2)) == 2) return 2;
  if (s.size() >= 3 && white_space_prefix(s.substr(s.size() - 3)) == 3) return 3;
  return 0;
}

inline std::string_view trim(std::string_view s) {
  while (std::size_t n = white_space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = white_space_suffix(s)) s.remove_suffix(n);
  return s;
}

inline bool is_blank(std::string_view s) {
  while (std::size_t n = white_space_prefix(s)) s.remove_prefix(n);
  return s.empty();
}

}  // namespace olvix::detail
