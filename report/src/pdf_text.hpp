// pdf_text.hpp: walking text as code points and finding each one's glyph, shared by the
// measuring, encoding and line-breaking of the PDF writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "face.hpp"
#include "olvix/core/text.hpp"

namespace olvix::report::pdf::detail {

// The next code point of `s` at `pos`; ASCII without the general decoder, broken UTF-8 as U+FFFD.
inline char32_t next_char(std::string_view s, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return text::next_code_point(s, pos);
}

struct Glyph {
  std::uint16_t id = 0;
  char32_t recorded = 0;  // what the ToUnicode map says the glyph shows
};

// A no-break space falls back to the space glyph; a character the face lacks is drawn with
// "?" and recorded as "?", so that a real "?" drawn later still extracts as "?" (the map has
// one entry per glyph); glyph 0 only when the face has no "?" either.
inline Glyph glyph_of(const fonts::Face& face, char32_t c) {
  constexpr char32_t no_break_space = 0x00A0;
  std::uint16_t id = face.glyph(c);
  if (id == 0 && c == no_break_space) id = face.glyph(U' ');
  if (id != 0) return {id, c};
  const std::uint16_t question = face.glyph(U'?');
  if (question != 0) return {question, U'?'};
  return {0, c};
}

}  // namespace olvix::report::pdf::detail
