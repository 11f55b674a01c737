// render_error.hpp: the one way the act's writers can fail, a defect of the program itself.
//
// Any document renders; only an embedded font that does not read or an in-memory package that
// cannot be written ends a rendering, and neither can happen in a sound build.
#pragma once

#include <string>

namespace olvix::report {

struct RenderError {
  std::string text;  // "шрифт в поставке читается", "запись в память"
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

}  // namespace olvix::report
