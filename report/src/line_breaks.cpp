#include "line_breaks.hpp"

namespace olvix::report::line_breaks {

LineBreak find_break(std::string_view text, std::size_t from) {
  for (std::size_t pos = from; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\n') return {pos, 1};
    if (c == '\r') return {pos, pos + 1 < text.size() && text[pos + 1] == '\n' ? std::size_t{2} : std::size_t{1}};
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    if (c == '\xE2' && pos + 2 < text.size() && text[pos + 1] == '\x80' &&
        (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9'))
      return {pos, 3};
  }
  return {};
}

}  // namespace olvix::report::line_breaks
