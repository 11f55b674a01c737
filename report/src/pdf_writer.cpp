// The page writer: measuring, encoding, line breaking and the drawing operations.
#include "olvix/report/pdf.hpp"

#include <algorithm>
#include <cmath>

#include "face.hpp"
#include "line_breaks.hpp"
#include "pdf_syntax.hpp"
#include "pdf_text.hpp"
#include "writer_texts.hpp"

namespace olvix::report::pdf {

namespace {

constexpr std::string_view font_names[2] = {"/F1", "/F2"};
constexpr float cell_padding = 3;
constexpr float cell_size = 9;
constexpr float cell_line = 11.7F;
constexpr float border_width = 0.5F;

// Advance sums stay integers, so a width is scaled once, whatever the text's length.
float scaled(const fonts::Face& face, std::int64_t units, float size) {
  return static_cast<float>(units) * size / static_cast<float>(face.units_per_em);
}

std::int64_t units_of(const fonts::Face& face, std::string_view text) {
  std::int64_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) units += face.advance(detail::glyph_of(face, detail::next_char(text, pos)).id);
  return units;
}

void append_colour(std::string& out, Colour c, std::string_view op) {
  syntax::append_number(out, c.r);
  out += ' ';
  syntax::append_number(out, c.g);
  out += ' ';
  syntax::append_number(out, c.b);
  out += ' ';
  out += op;
  out += '\n';
}

void append_numbers(std::string& out, std::initializer_list<float> values) {
  for (float v : values) {
    syntax::append_number(out, v);
    out += ' ';
  }
}

int clamp_font(int font) { return font == 1 ? 1 : 0; }

}  // namespace

float Font::width(std::string_view text, float size) const { return scaled(*face, units_of(*face, text), size); }

std::string Font::encode(std::string_view text) {
  std::string codes;
  codes.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Glyph g = detail::glyph_of(*face, detail::next_char(text, pos));
    codes += static_cast<char>(g.id >> 8);
    codes += static_cast<char>(g.id & 0xFF);
    used.try_emplace(g.id, g.recorded);
  }
  return codes;
}

std::expected<Writer, RenderError> Writer::create() {
  const auto* faces = fonts::embedded();
  if (faces == nullptr) return std::unexpected(RenderError{std::string(texts::font_defect)});
  Writer w;
  w.fonts[0].face = &(*faces)[0];
  w.fonts[1].face = &(*faces)[1];
  return w;
}

Page& Writer::last_page() {
  if (pages.empty()) new_page();
  return pages.back();
}

void Writer::new_page() {
  pages.emplace_back();
  y = top;
}

void Writer::ensure_room(float height) {
  if (pages.empty()) {
    new_page();
    return;
  }
  if (!(y - height < bottom)) return;
  // A page that holds nothing yet is kept when the content would not fit a fresh page either:
  // moving it on would only leave a blank page behind.
  if (pages.back().content.empty() && top - height < bottom) return;
  new_page();
}

std::vector<std::string> Writer::wrap(std::string_view text, int font, float size, float max_width) const {
  const fonts::Face& face = *fonts[clamp_font(font)].face;
  const std::int64_t space = face.advance(detail::glyph_of(face, U' ').id);
  const auto fits = [&](std::int64_t units) { return scaled(face, units, size) <= max_width; };
  std::vector<std::string> lines;
  std::string line;
  std::int64_t line_units = 0;
  const auto emit = [&] {
    lines.push_back(std::move(line));
    line.clear();
    line_units = 0;
  };
  line_breaks::for_each(text, [&](std::string_view piece) {
    std::size_t word_start = 0;
    while (true) {
      const std::size_t word_end = std::min(piece.find(' ', word_start), piece.size());
      const std::string_view word = piece.substr(word_start, word_end - word_start);
      const std::int64_t word_units = units_of(face, word);
      const std::int64_t candidate = line.empty() ? word_units : line_units + space + word_units;
      if (fits(candidate)) {
        if (!line.empty()) line += ' ';
        line += word;
        line_units = candidate;
      } else {
        if (!line.empty()) emit();
        if (fits(word_units)) {
          line.assign(word);
          line_units = word_units;
        } else {
          // Broken by characters; a lone character wider than the line stands alone.
          for (std::size_t pos = 0; pos < word.size();) {
            const std::size_t start = pos;
            const std::int64_t units = face.advance(detail::glyph_of(face, detail::next_char(word, pos)).id);
            if (!fits(line_units + units) && !line.empty()) emit();
            line.append(word.substr(start, pos - start));
            line_units += units;
          }
        }
      }
      if (word_end == piece.size()) break;
      word_start = word_end + 1;
    }
    emit();
  });
  return lines;
}

void Writer::text(std::string_view text, int font, Colour colour, float x, float y_baseline, float size) {
  font = clamp_font(font);
  const std::string codes = fonts[font].encode(text);
  std::string& out = last_page().content;
  append_colour(out, colour, "rg");
  out += "BT\n";
  out += font_names[font];
  out += ' ';
  syntax::append_number(out, size);
  out += " Tf\n1 0 0 1 ";
  append_numbers(out, {x, y_baseline});
  out += "Tm\n";
  syntax::append_hex(out, codes);
  out += " Tj\nET\n";
}

void Writer::paragraph(std::string_view text, int font, Align align, Colour colour, float size, float x, float width) {
  font = clamp_font(font);
  const std::vector<std::string> lines = wrap(text, font, size, width);
  const float line_height = 1.3F * size;
  const Font& face = fonts[font];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    ensure_room(line_height);
    y -= line_height;
    const float baseline = y + 0.28F * size;
    const float w = face.width(line, size);
    if (align == Align::justify) {
      std::vector<std::string_view> words;
      for (std::size_t start = 0; start <= line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) words.push_back(std::string_view(line).substr(start, end - start));
        start = end + 1;
      }
      if (i + 1 < lines.size() && words.size() >= 2) {
        float sum = 0;
        std::vector<float> widths;
        widths.reserve(words.size());
        for (std::string_view word : words) {
          widths.push_back(face.width(word, size));
          sum += widths.back();
        }
        const float gap = (width - sum) / static_cast<float>(words.size() - 1);
        float word_x = x;
        for (std::size_t k = 0; k < words.size(); ++k) {
          this->text(words[k], font, colour, word_x, baseline, size);
          word_x = word_x + widths[k] + gap;
        }
        continue;
      }
    }
    float line_x = x;
    if (align == Align::center) line_x = x + (width - w) * 0.5F;
    if (align == Align::right) line_x = (x + width) - w;
    this->text(line, font, colour, line_x, baseline, size);
  }
}

void Writer::rule(float x1, float y1, float x2, float y2, float width) {
  std::string& out = last_page().content;
  append_colour(out, rule_colour, "RG");
  syntax::append_number(out, std::max(width, 0.0F));
  out += " w\n";
  append_numbers(out, {x1, y1});
  out += "m\n";
  append_numbers(out, {x2, y2});
  out += "l\nS\n";
}

void Writer::image(const Image& picture, float x, float top_edge, float width) {
  const std::size_t index = images.size();
  images.push_back(picture);
  std::string name = "Im";
  syntax::append_integer(name, static_cast<std::int64_t>(index));
  Page& page = last_page();
  page.images.emplace_back(name, index);
  const float pixels_wide = static_cast<float>(std::max<std::uint32_t>(picture.width, 1));
  const float h = width * static_cast<float>(picture.height) / pixels_wide;
  std::string& out = page.content;
  out += "q\n";
  append_numbers(out, {width, 0, 0, h, x, top_edge - h});
  out += "cm\n/";
  out += name;
  out += " Do\nQ\n";
}

namespace {

// Every paired cell wrapped to its column: one list of lines per cell. A row is wrapped once
// and both measured and drawn from that.
using WrappedRow = std::vector<std::vector<std::string>>;

WrappedRow wrap_row(const Writer& w, const std::vector<std::string>& cells, const std::vector<float>& widths,
                    int font) {
  WrappedRow wrapped;
  const std::size_t pairs = std::min(cells.size(), widths.size());
  wrapped.reserve(pairs);
  for (std::size_t col = 0; col < pairs; ++col)
    wrapped.push_back(w.wrap(cells[col], font, cell_size, widths[col] * column - 2 * cell_padding));
  return wrapped;
}

float height_of(const WrappedRow& cells) {
  std::size_t n = 1;
  if (!cells.empty()) {
    n = 0;
    for (const auto& lines : cells) n = std::max(n, lines.size());
  }
  return 2 * cell_padding + static_cast<float>(n) * cell_line;
}

void draw_row(Writer& w, const WrappedRow& wrapped, const std::vector<float>& widths, int font, bool filled) {
  if (w.pages.empty()) w.new_page();
  const float row_top = w.y;
  const float h = height_of(wrapped);
  if (filled) {
    std::string& out = w.pages.back().content;
    append_colour(out, header_fill, "rg");
    append_numbers(out, {x0, row_top - h, column, h});
    out += "re\nf\n";
  }
  float before = 0;  // the widths of the columns before this one
  for (std::size_t col = 0; col < wrapped.size(); ++col) {
    const float cell_x = x0 + before + cell_padding;
    for (std::size_t k = 0; k < wrapped[col].size(); ++k) {
      const float baseline = row_top - cell_padding - static_cast<float>(k + 1) * cell_line + 0.3F * cell_size;
      w.text(wrapped[col][k], font, text_colour, cell_x, baseline, cell_size);
    }
    before += widths[col] * column;
  }
  w.rule(x0, row_top, x0 + column, row_top, border_width);
  w.rule(x0, row_top - h, x0 + column, row_top - h, border_width);
  before = 0;
  for (float fraction : widths) {
    w.rule(x0 + before, row_top, x0 + before, row_top - h, border_width);
    before += fraction * column;
  }
  w.rule(x0 + column, row_top, x0 + column, row_top - h, border_width);
  w.y = row_top - h;
}

}  // namespace

void Writer::table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<float>& widths) {
  const WrappedRow header = wrap_row(*this, headers, widths, 1);
  const float header_height = height_of(header);
  WrappedRow row = rows.empty() ? WrappedRow{} : wrap_row(*this, rows.front(), widths, 0);
  ensure_room(header_height + (rows.empty() ? 0 : height_of(row)));
  draw_row(*this, header, widths, 1, true);
  // A row is moved on only when its page already holds a data row of this table: moving the
  // first one on would leave a page with nothing but the header.
  std::size_t rows_on_page = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) row = wrap_row(*this, rows[i], widths, 0);
    if (rows_on_page > 0 && y - height_of(row) < bottom) {
      new_page();
      draw_row(*this, header, widths, 1, true);
      rows_on_page = 0;
    }
    draw_row(*this, row, widths, 0, false);
    ++rows_on_page;
  }
}

}  // namespace olvix::report::pdf
