// The act's block layout, the page footers and the PDF objects in their fixed numbering:
// 1 catalog, 2 page tree, 3 information, 4-8 and 9-13 the two fonts (Type0, CIDFont,
// descriptor, font file, ToUnicode), then one object per picture, then page and content
// stream per page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "face.hpp"
#include "line_breaks.hpp"
#include "olvix/report/jpeg.hpp"
#include "olvix/report/pdf.hpp"
#include "pdf_layout.hpp"
#include "pdf_syntax.hpp"
#include "writer_texts.hpp"

namespace olvix::report::pdf {

namespace {

constexpr int regular = 0;
constexpr int bold = 1;
constexpr float field_line = 14.3F;
constexpr float field_baseline = 3.08F;
constexpr float place_date_gap = 8;
// A ToUnicode bfchar block may hold at most 100 entries.
constexpr std::size_t bfchar_block = 100;
constexpr std::size_t first_font_object = 4;
constexpr std::size_t objects_per_font = 5;
constexpr std::size_t first_image_object = first_font_object + 2 * objects_per_font;

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

float pixels_wide(const Image& image) { return static_cast<float>(std::max<std::uint32_t>(image.width, 1)); }

struct Layout {
  Writer& w;

  void approval(const model::Approval& block) {
    for (const auto& line : block.lines)
      w.paragraph(line, regular, Align::left, text_colour, 11, layout::approval_x, layout::approval_width);
    w.y -= 14;
  }

  void title(const model::Title& block) {
    w.ensure_room(60);
    w.y -= 6;
    w.paragraph(block.text, bold, Align::center, text_colour, 14, x0, column);
    if (block.subtitle)
      w.paragraph(*block.subtitle, regular, Align::center, text_colour, 12, layout::subtitle_x,
                  layout::subtitle_width);
    w.y -= 10;
  }

  // Place on the left, date on the right, side by side when they fit; otherwise each wraps
  // in its own column (the date's at most half the text width) instead of running off the
  // page or into the other. A line break in either text starts a new line there, as the user
  // typed it (a place of two lines: town, then street).
  void place_date(const model::PlaceDate& block) {
    const std::string_view place = block.place.empty() ? texts::place_blank : std::string_view(block.place);
    const Font& font = w.fonts[regular];
    const auto widest_line = [&](std::string_view text) {
      float widest = 0;
      line_breaks::for_each(text, [&](std::string_view line) { widest = std::max(widest, font.width(line, 11)); });
      return widest;
    };
    const float place_width = widest_line(place);
    const float date_width = widest_line(block.date);
    float place_column = std::numeric_limits<float>::infinity();  // broken at its line breaks only
    float date_column = place_column;
    if (!(place_width + place_date_gap + date_width <= column)) {
      date_column = std::min(date_width, 0.5F * column);
      place_column = column - date_column - place_date_gap;
    }
    const std::vector<std::string> place_lines = w.wrap(place, regular, 11, place_column);
    const std::vector<std::string> date_lines = w.wrap(block.date, regular, 11, date_column);
    const std::size_t n = std::max(place_lines.size(), date_lines.size());
    w.ensure_room(field_line * static_cast<float>(n));
    for (std::size_t i = 0; i < n; ++i) {
      w.y -= field_line;
      const float baseline = w.y + field_baseline;
      if (i < place_lines.size()) w.text(place_lines[i], regular, text_colour, x0, baseline, 11);
      if (i < date_lines.size())
        w.text(date_lines[i], regular, text_colour, right_edge - font.width(date_lines[i], 11), baseline, 11);
    }
    w.y -= 12;
  }

  void heading(const model::Heading& block) {
    w.ensure_room(62.4F);
    w.y -= 8;
    w.paragraph(block.text, bold, Align::left, text_colour, 12, x0, column);
    w.y -= 3;
  }

  void paragraph(const model::Paragraph& block, bool before_table) {
    // A bold line introducing a table keeps room for the table's start below it.
    if (block.bold && before_table && w.y - 84.3F < bottom) w.new_page();
    w.paragraph(block.text, block.bold ? bold : regular, block.align, text_colour, 11, x0, column);
    w.y -= 4;
  }

  void note(const model::Note& block) {
    w.paragraph(block.text, regular, Align::justify, muted_colour, 9, x0, column);
    w.y -= 4;
  }

  void fields(const model::Fields& block) {
    for (const auto& [key, value] : block.rows) {
      const auto keys = w.wrap(key, regular, 11, layout::field_key_width);
      const auto values = w.wrap(value, regular, 11, layout::field_value_width);
      const float h = field_line * static_cast<float>(std::max(keys.size(), values.size()));
      w.ensure_room(h);
      const float y0 = w.y;
      for (std::size_t i = 0; i < keys.size(); ++i)
        w.text(keys[i], regular, muted_colour, x0, y0 - static_cast<float>(i + 1) * field_line + field_baseline, 11);
      for (std::size_t i = 0; i < values.size(); ++i)
        w.text(values[i], regular, text_colour, layout::field_value_x,
               y0 - static_cast<float>(i + 1) * field_line + field_baseline, 11);
      w.y = y0 - h - 2;
    }
    w.y -= 4;
  }

  void picture(const model::Picture& block) {
    const float wide = pixels_wide(block.image);
    const auto high = static_cast<float>(block.image.height);
    float width = block.width_frac * column;
    // A fraction that is no positive finite number draws no picture (only its caption):
    // otherwise the cursor would become NaN and the rest of the act land at the page's foot.
    const bool drawn = std::isfinite(width) && width > 0;
    float h = 0;
    if (drawn) {
      if (width * high / wide > layout::picture_cap) width = layout::picture_cap * wide / high;
      h = high * width / wide;
    }
    w.ensure_room(h + 30);
    w.y -= 4;
    const float top_edge = w.y;
    if (drawn) w.image(block.image, x0 + (column - width) * 0.5F, top_edge, width);
    w.y = top_edge - h - 2;
    w.paragraph(block.caption, regular, Align::center, muted_colour, 9, x0, column);
    w.y -= 6;
  }

  void picture_pair(const model::PicturePair& block) {
    constexpr float c = layout::pair_column;
    constexpr float right_x = layout::pair_right_x;
    const auto height_in_column = [&](const Image& image) {
      return static_cast<float>(image.height) * c / pixels_wide(image);
    };
    const float hl = height_in_column(block.left.first);
    const float hr = block.right ? height_in_column(block.right->first) : 0;
    const float h = std::min(std::max(hl, hr), layout::pair_cap);
    w.ensure_room(h + 26);
    w.y -= 4;
    const float top_edge = w.y;
    const auto draw = [&](const Image& image, float x, float natural) {
      w.image(image, x, top_edge, natural <= h ? c : h * c / natural);
    };
    draw(block.left.first, x0, hl);
    if (block.right) draw(block.right->first, right_x, hr);
    w.y = top_edge - h - 2;
    w.paragraph(block.left.second, regular, Align::center, muted_colour, 9, x0, c);
    if (block.right) {
      const float after_left = w.y;
      w.y = top_edge - h - 2;
      w.paragraph(block.right->second, regular, Align::center, muted_colour, 9, right_x, c);
      w.y = std::min(after_left, w.y);
    }
    w.y -= 8;
  }

  // Rows are 28 pt apart. The role's lines stand upwards from the signature line, the name's
  // downwards from it, each wrapped in its own column; a role of more than two lines or a
  // name of more than one makes its row taller instead of running into the row above or off
  // the page.
  void signatures(const model::Signatures& block) {
    w.y -= 10;
    const float name_x = layout::signature_name_x;
    for (const auto& [role, name] : block.rows) {
      const auto roles = w.wrap(role, regular, 11, layout::role_width);
      std::vector<std::string> names;
      if (!name.empty()) names = w.wrap(name, regular, 11, right_edge - name_x);
      const float above = field_line * static_cast<float>(roles.size() > 2 ? roles.size() - 2 : 0);
      const float below = field_line * static_cast<float>(names.size() > 1 ? names.size() - 1 : 0);
      w.ensure_room(40 + above + below);
      w.y -= 28 + above;
      const float y0 = w.y;
      float baseline = y0;
      for (auto line = roles.rbegin(); line != roles.rend(); ++line) {
        w.text(*line, regular, text_colour, x0, baseline, 11);
        baseline += field_line;
      }
      w.rule(layout::signature_line_x1, y0 - 2, layout::signature_line_x2, y0 - 2, 0.6F);
      w.text(texts::signature_word, regular, muted_colour, layout::signature_word_x, y0 - 11, 7);
      if (names.empty()) {
        w.rule(name_x, y0 - 2, right_edge, y0 - 2, 0.6F);
      } else {
        baseline = y0;
        for (const auto& line : names) {
          w.text(line, regular, text_colour, name_x, baseline, 11);
          baseline -= field_line;
        }
      }
      w.y = y0 - below;
    }
  }

  void lay_out(const Document& document) {
    const auto& blocks = document.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const bool before_table = i + 1 < blocks.size() && std::holds_alternative<model::Table>(blocks[i + 1]);
      std::visit(Overloaded{
                     [&](const model::Approval& b) { approval(b); },
                     [&](const model::Title& b) { title(b); },
                     [&](const model::PlaceDate& b) { place_date(b); },
                     [&](const model::Heading& b) { heading(b); },
                     [&](const model::Paragraph& b) { paragraph(b, before_table); },
                     [&](const model::Note& b) { note(b); },
                     [&](const model::Fields& b) { fields(b); },
                     [&](const model::Table& b) {
                       w.table(b.headers, b.rows, b.widths);
                       w.y -= 8;
                     },
                     [&](const model::Picture& b) { picture(b); },
                     [&](const model::PicturePair& b) { picture_pair(b); },
                     [&](const model::Signatures& b) { signatures(b); },
                     [&](const model::PageBreak&) { w.new_page(); },
                 },
                 blocks[i]);
    }
  }
};

void add_footers(Writer& w) {
  const std::size_t count = w.pages.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string footer = "Страница ";
    syntax::append_integer(footer, static_cast<std::int64_t>(i + 1));
    footer += " из ";
    syntax::append_integer(footer, static_cast<std::int64_t>(count));
    const float width = w.fonts[regular].width(footer, 8);
    const std::string codes = w.fonts[regular].encode(footer);
    std::string& out = w.pages[i].content;
    out += "0.36 0.45 0.48 rg\nBT\n/F1 8 Tf\n1 0 0 1 ";
    syntax::append_number(out, x0 + (column - width) * 0.5F);
    out += " 31.181103 Tm\n";
    syntax::append_hex(out, codes);
    out += " Tj\nET\n";
  }
}

void append_ref(std::string& out, std::size_t object) {
  syntax::append_integer(out, static_cast<std::int64_t>(object));
  out += " 0 R";
}

std::span<const std::uint8_t> bytes_of(const Image& image) {
  if (!image.bytes) return {};
  return {image.bytes->data(), image.bytes->size()};
}

std::string to_unicode(const Font& font) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Custom def\n/CMapType 2 def\n/WMode 0 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = font.used.begin();
  while (it != font.used.end()) {
    const auto left = static_cast<std::size_t>(std::distance(it, font.used.end()));
    const std::size_t n = std::min(left, bfchar_block);
    syntax::append_integer(cmap, static_cast<std::int64_t>(n));
    cmap += " beginbfchar\n";
    for (std::size_t k = 0; k < n; ++k, ++it) {
      cmap += '<';
      syntax::append_utf16_hex(cmap, it->first);
      cmap += "> <";
      syntax::append_utf16_hex(cmap, it->second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  return cmap;
}

void write_font(syntax::File& file, const Font& font, std::size_t first, std::string_view base_font, int stem_v) {
  const fonts::Face& face = *font.face;
  const float k = 1000.0F / static_cast<float>(face.units_per_em);
  std::string& out = file.body();

  file.begin(first);
  out += "<</Type /Font /Subtype /Type0 /BaseFont /";
  out += base_font;
  out += " /Encoding /Identity-H /DescendantFonts [";
  append_ref(out, first + 1);
  out += "] /ToUnicode ";
  append_ref(out, first + 4);
  out += ">>";
  file.end();

  file.begin(first + 1);
  out += "<</Type /Font /Subtype /CIDFontType2 /BaseFont /";
  out += base_font;
  out += " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor ";
  append_ref(out, first + 2);
  out += " /DW 0 /CIDToGIDMap /Identity /W [0 [";
  for (std::size_t g = 0; g < face.advances.size(); ++g) {
    if (g > 0) out += ' ';
    syntax::append_number(out, static_cast<float>(face.advances[g]) * k);
  }
  out += "]]>>";
  file.end();

  file.begin(first + 2);
  out += "<</Type /FontDescriptor /FontName /";
  out += base_font;
  out += " /Flags 32 /FontBBox [";
  for (std::size_t i = 0; i < face.bbox.size(); ++i) {
    if (i > 0) out += ' ';
    syntax::append_number(out, static_cast<float>(face.bbox[i]) * k);
  }
  out += "] /ItalicAngle 0 /Ascent ";
  syntax::append_number(out, static_cast<float>(face.ascender) * k);
  out += " /Descent ";
  syntax::append_number(out, static_cast<float>(face.descender) * k);
  out += " /CapHeight ";
  syntax::append_number(out, static_cast<float>(face.has_cap_height ? face.cap_height : face.ascender) * k);
  out += " /StemV ";
  syntax::append_integer(out, stem_v);
  out += " /FontFile2 ";
  append_ref(out, first + 3);
  out += ">>";
  file.end();

  std::string entries = " /Length1 ";
  syntax::append_integer(entries, static_cast<std::int64_t>(face.file.size()));
  file.stream(first + 3, entries, face.file);

  const std::string cmap = to_unicode(font);
  file.stream(first + 4, "", {reinterpret_cast<const std::uint8_t*>(cmap.data()), cmap.size()});
}

void write_image(syntax::File& file, std::size_t number, const Image& image) {
  const auto data = bytes_of(image);
  const auto info = jpeg::info(data);
  const std::uint8_t components = info ? info->components : 3;
  std::string entries = "/Type /XObject /Subtype /Image /Width ";
  syntax::append_integer(entries, image.width);
  entries += " /Height ";
  syntax::append_integer(entries, image.height);
  if (components == 1)
    entries += " /ColorSpace /DeviceGray";
  else if (components == 4)
    entries += " /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
  else
    entries += " /ColorSpace /DeviceRGB";
  entries += " /BitsPerComponent 8 /Filter /DCTDecode";
  file.stream(number, entries, data);
}

std::string write_objects(const Writer& w, std::string_view title) {
  const std::size_t page_count = w.pages.size();
  const std::size_t first_page = first_image_object + w.images.size();
  // One reservation for the whole file: pictures and fonts are copied in once.
  std::size_t estimate = 64 * 1024;
  for (const auto& font : w.fonts) estimate += font.face->file.size() + font.face->advances.size() * 6;
  for (const auto& image : w.images) estimate += bytes_of(image).size() + 256;
  for (const auto& page : w.pages) estimate += page.content.size() + 512;
  syntax::File file(estimate);
  std::string& out = file.body();

  file.begin(1);
  out += "<</Type /Catalog /Pages 2 0 R>>";
  file.end();

  file.begin(2);
  out += "<</Type /Pages /Kids [";
  for (std::size_t i = 0; i < page_count; ++i) {
    if (i > 0) out += ' ';
    append_ref(out, first_page + 2 * i);
  }
  out += "] /Count ";
  syntax::append_integer(out, static_cast<std::int64_t>(page_count));
  out += ">>";
  file.end();

  file.begin(3);
  out += "<</Title ";
  syntax::append_text_string(out, title);
  out += " /Creator (Corvanti Olvix) /Producer (Corvanti Olvix)>>";
  file.end();

  write_font(file, w.fonts[regular], first_font_object, "PTSans-Regular", 80);
  write_font(file, w.fonts[bold], first_font_object + objects_per_font, "PTSans-Bold", 140);

  for (std::size_t k = 0; k < w.images.size(); ++k) write_image(file, first_image_object + k, w.images[k]);

  for (std::size_t i = 0; i < page_count; ++i) {
    const Page& page = w.pages[i];
    const std::size_t number = first_page + 2 * i;
    file.begin(number);
    out += "<</Type /Page /MediaBox [0 0 595.2756 841.8898] /Parent 2 0 R /Contents ";
    append_ref(out, number + 1);
    out += " /Resources <</Font <</F1 ";
    append_ref(out, first_font_object);
    out += " /F2 ";
    append_ref(out, first_font_object + objects_per_font);
    out += ">>";
    if (!page.images.empty()) {
      out += " /XObject <<";
      for (std::size_t k = 0; k < page.images.size(); ++k) {
        if (k > 0) out += ' ';
        out += '/';
        out += page.images[k].first;
        out += ' ';
        append_ref(out, first_image_object + page.images[k].second);
      }
      out += ">>";
    }
    out += ">>>>";
    file.end();
    std::string_view content = page.content;
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    file.stream(number + 1, "", {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  }
  return std::move(file).finish(1, 3);
}

}  // namespace

std::expected<std::string, RenderError> render(const Document& document) {
  auto writer = Writer::create();
  if (!writer) return std::unexpected(std::move(writer).error());
  Writer& w = *writer;
  w.new_page();
  Layout{w}.lay_out(document);
  add_footers(w);
  return write_objects(w, document.title);
}

}  // namespace olvix::report::pdf
