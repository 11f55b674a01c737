// docx.hpp: the survey act as a DOCX package (transitional WordprocessingML) for editing.
//
// No layout of its own: every block becomes paragraphs, runs, tables and inline pictures, and
// the word processor breaks lines and pages and numbers the pages through footer fields. The
// XML is built as strings on one line each; the package is a ZIP written in memory with fixed
// timestamps, so the same document always gives the same bytes. Any document renders: text
// that XML 1.0 cannot carry is dropped, and tables Word would refuse are left out.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvix/report/model.hpp"
#include "olvix/report/render_error.hpp"

namespace olvix::report::docx {

using model::Align;
using model::Document;
using model::Image;

// XML escaping: "&", "<", ">" and the double quote; apostrophes stay.
std::string esc(std::string_view text);
// The text without what XML 1.0 forbids (U+0000-U+0008, U+000B, U+000C, U+000E-U+001F,
// U+FFFE, U+FFFF); tab, line feed and carriage return stay; broken UTF-8 becomes U+FFFD.
std::string xml_text(std::string_view text);

// One run: bold, muted (colour 5C7378), size in points; line breaks become w:br.
std::string run(std::string_view text, bool bold, bool muted, float size);
// One paragraph of one run; before and after are spacings in twips.
std::string para(std::string_view text, Align align, bool bold, bool muted, float size, int before, int after);
// One table of the given column widths (twips) and row XML, followed by a small paragraph.
std::string table(std::span<const std::int64_t> widths, std::span<const std::string> rows, bool bordered);

// The pictures registered while the body is written, numbered from 1 in that order.
struct Media {
  std::vector<std::pair<std::string, model::Bytes>> files;  // "image{n}.jpeg", the JPEG bytes

  // Registers the picture and returns a run that shows it inline, width_mm wide.
  std::string drawing(const Image& image, double width_mm);
};

// The XML of all blocks in order.
std::string body(const Document& document, Media& media);

// The complete package; fails only when the in-memory ZIP cannot be written.
std::expected<std::string, RenderError> render(const Document& document);

}  // namespace olvix::report::docx
