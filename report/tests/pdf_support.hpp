// pdf_support.hpp: building documents and reading back what the PDF writer drew, for tests.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "face.hpp"
#include "olvix/core/text.hpp"
#include "olvix/report/pdf.hpp"
#include "pdf_parse.hpp"

namespace olvix::report::testing {

inline model::Bytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// A picture whose bytes are a bare frame header: enough for the writers, which never decode.
inline model::Image frame_image(std::uint32_t width, std::uint32_t height, std::uint8_t components = 3,
                                std::string source = "photo.jpg") {
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08,
                                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                     components, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  return model::Image{share(std::move(bytes)), std::move(source), width, height};
}

// A real JPEG from tests/data/writers (see its README).
inline model::Image data_image(const std::string& name, std::uint32_t width, std::uint32_t height) {
  std::ifstream in(std::string(OLVIX_TEST_DATA) + "/writers/" + name, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return model::Image{share(std::move(bytes)), name, width, height};
}

inline pdf::Writer new_writer() {
  auto w = pdf::Writer::create();
  EXPECT_TRUE(w.has_value());
  w->new_page();
  return std::move(*w);
}

// Glyph codes back to text through the face's own character map (the first character of
// each glyph), so a test reads what a page shows.
inline std::string decode(const fonts::Face& face, std::string_view codes) {
  static std::map<const fonts::Face*, std::map<std::uint16_t, char32_t>> reverse;
  auto& map = reverse[&face];
  if (map.empty())
    for (char32_t c = 0; c < face.bmp.size(); ++c)
      if (face.bmp[c] != 0) map.try_emplace(face.bmp[c], c);
  std::string out;
  for (std::size_t i = 0; i + 1 < codes.size(); i += 2) {
    const auto glyph = static_cast<std::uint16_t>((static_cast<unsigned char>(codes[i]) << 8) |
                                                  static_cast<unsigned char>(codes[i + 1]));
    auto it = map.find(glyph);
    text::append_utf8(out, it == map.end() ? U'\uFFFD' : it->second);
  }
  return out;
}

// One shown text: the font resource, size, position and the text.
struct Shown {
  std::string font;
  double size = 0;
  double x = 0, y = 0;
  std::string text;
};

inline std::vector<Shown> shown(const std::vector<Operation>& ops) {
  const auto* faces = fonts::embedded();
  std::vector<Shown> out;
  Shown current;
  for (const auto& op : ops) {
    if (op.op == "Tf") {
      current.font = op.operands.at(0).name();
      current.size = op.num(1);
    } else if (op.op == "Tm") {
      current.x = op.num(4);
      current.y = op.num(5);
    } else if (op.op == "Tj") {
      current.text = decode((*faces)[current.font == "F2" ? 1 : 0], op.operands.at(0).bytes());
      out.push_back(current);
    }
  }
  return out;
}

inline std::vector<Shown> shown(const pdf::Page& page) { return shown(parse_content(page.content)); }

inline std::vector<Operation> only(const std::vector<Operation>& ops, std::string_view op) {
  std::vector<Operation> out;
  for (const auto& o : ops)
    if (o.op == op) out.push_back(o);
  return out;
}

}  // namespace olvix::report::testing
