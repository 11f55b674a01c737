// line_breaks.hpp: where a text of the act ends a line.
//
// Texts come from the page's fields and from stored surveys, so a line may end in a line
// feed, in CR LF (pasted from Windows), in a lone CR (old Mac text) or in U+2028 LINE
// SEPARATOR / U+2029 PARAGRAPH SEPARATOR (pasted from web pages and word processors). Each
// ends the line where it stands; none of them is a character to draw.
#pragma once

#include <cstddef>
#include <string_view>

namespace olvix::report::line_breaks {

struct LineBreak {
  std::size_t at = std::string_view::npos;  // first byte of the break; npos when there is none
  std::size_t length = 0;                   // its bytes: 1 (LF, CR), 2 (CR LF) or 3 (U+2028, U+2029)
};

// The first line break at or after `from`.
LineBreak find_break(std::string_view text, std::size_t from = 0);

// Calls `line` with every line of `text` in order: a text without a break is one line, an
// empty text one empty line, and a break at the end leaves an empty last line.
template <class Line>
void for_each(std::string_view text, Line&& line) {
  for (std::size_t start = 0;;) {
    const LineBreak found = find_break(text, start);
    if (found.at == std::string_view::npos) {
      line(text.substr(start));
      return;
    }
    line(text.substr(start, found.at - start));
    start = found.at + found.length;
  }
}

}  // namespace olvix::report::line_breaks
