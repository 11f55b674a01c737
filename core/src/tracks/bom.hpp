// bom.hpp: the UTF-8 byte order mark that some GIS and CAD tools write before a route file's text.
#pragma once

#include <string_view>

namespace olvix::tracks::detail {

// The text after one leading byte order mark (EF BB BF), or the text itself. The mark says only
// that the text is UTF-8, which a route reader takes for granted (RFC 8259 lets a JSON reader
// ignore it).
inline std::string_view without_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace olvix::tracks::detail
