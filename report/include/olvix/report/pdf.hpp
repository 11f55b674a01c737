// pdf.hpp: the survey act as an A4 PDF, laid out exactly, with both PT Sans faces embedded.
//
// `Writer` is the layout engine: it measures and encodes text in the embedded fonts, breaks
// it into lines and draws lines, paragraphs, rules, pictures and ruled tables from a cursor
// that runs down each page. `render` drives it block by block, numbers the pages and writes
// the objects in a fixed numbering. The same document always gives the same bytes; any
// document renders (a character the fonts lack is drawn as "?", content larger than a page
// runs past the bottom margin).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvix/report/model.hpp"
#include "olvix/report/render_error.hpp"

namespace olvix::report::fonts {
struct Face;
}

namespace olvix::report::pdf {

using model::Align;
using model::Document;
using model::Image;

// Page geometry in points, from the bottom-left corner of an A4 page.
inline constexpr float page_width = 595.2756F;
inline constexpr float page_height = 841.8898F;
inline constexpr float x0 = 85.039375F;      // left edge of the text column, 30 mm
inline constexpr float column = 467.71658F;  // width of the text column, 165 mm
inline constexpr float right_edge = x0 + column;
inline constexpr float top = 785.19684F;     // the cursor on every new page
inline constexpr float bottom = 62.362206F;  // nothing is started that would end below this

struct Colour {
  float r = 0, g = 0, b = 0;
};
inline constexpr Colour text_colour{0.11F, 0.16F, 0.18F};
inline constexpr Colour muted_colour{0.36F, 0.45F, 0.48F};
inline constexpr Colour rule_colour{0.55F, 0.62F, 0.64F};
inline constexpr Colour header_fill{0.92F, 0.95F, 0.96F};

// One embedded face and the glyphs one rendering drew with it.
struct Font {
  const fonts::Face* face = nullptr;  // shared, immutable tables of the embedded font
  // For every glyph drawn, the first character drawn with it: the ToUnicode map.
  std::map<std::uint16_t, char32_t> used;

  // Advance width of the text at the size, in points: integer advances summed, then scaled.
  float width(std::string_view text, float size) const;
  // Two-byte glyph codes, high byte first; records the glyphs in `used`.
  std::string encode(std::string_view text);
};

struct Page {
  std::string content;  // content-stream operators, each ending in a line feed
  std::vector<std::pair<std::string, std::size_t>> images;  // resource name, index in Writer::images
};

struct Writer {
  std::array<Font, 2> fonts;  // 0 regular ("F1"), 1 bold ("F2")
  std::vector<Page> pages;
  std::vector<Image> images;  // every picture drawn, in order; the bytes are shared
  float y = top;

  // Both faces, no glyphs used, no page yet; fails only when the embedded fonts do not read.
  static std::expected<Writer, RenderError> create();

  void new_page();
  void ensure_room(float height);
  std::vector<std::string> wrap(std::string_view text, int font, float size, float max_width) const;
  void text(std::string_view text, int font, Colour colour, float x, float y_baseline, float size);
  void paragraph(std::string_view text, int font, Align align, Colour colour, float size, float x, float width);
  void rule(float x1, float y1, float x2, float y2, float width);
  void image(const Image& image, float x, float top_edge, float width);
  void table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
             const std::vector<float>& widths);

 private:
  Page& last_page();
};

// The complete PDF file.
std::expected<std::string, RenderError> render(const Document& document);

}  // namespace olvix::report::pdf
