#include "olvix/report/model.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace olvix::report::model {

namespace {

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

void write_pair(json::Writer& w, const TextPair& pair) {
  w.begin_array();
  w.string(pair.first);
  w.string(pair.second);
  w.end_array();
}

void write_pairs(json::Writer& w, std::string_view key, const std::vector<TextPair>& rows) {
  w.key(key);
  w.begin_array();
  for (const auto& row : rows) write_pair(w, row);
  w.end_array();
}

void write_captioned(json::Writer& w, const CaptionedImage& pair) {
  w.begin_array();
  write(w, pair.first);
  w.string(pair.second);
  w.end_array();
}

void write_float(json::Writer& w, float v) {
  std::string text;
  append_float(text, v);
  w.raw(text);
}

}  // namespace

std::string_view kind_name(const Block& block) {
  static constexpr std::string_view names[] = {"approval", "title", "place_date", "heading",
                                               "paragraph", "note", "fields", "table",
                                               "picture", "picture_pair", "signatures", "page_break"};
  static_assert(std::size(names) == std::variant_size_v<Block>);
  return names[block.index()];
}

std::string_view align_name(Align align) {
  switch (align) {
    case Align::left: return "left";
    case Align::center: return "center";
    case Align::right: return "right";
    case Align::justify: return "justify";
  }
  return "left";
}

void append_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  // to_chars on a float gives the float's own shortest digits (0.06, not the double's
  // 0.05999999865889549); the layout then follows the JSON writer's rule for doubles.
  char sci[32];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  (void)ec;  // 32 bytes always hold a float
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[16];
  std::size_t n = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

  const float magnitude = std::fabs(v);
  const int last = static_cast<int>(n) - 1;
  if (magnitude >= 1e-5F && magnitude < 1e16F) {
    if (exponent >= last) {
      out.append(digits, n);
      out.append(static_cast<std::size_t>(exponent - last), '0');
      out += ".0";
    } else if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      out.append(digits, whole);
      out += '.';
      out.append(digits + whole, n - whole);
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += 'e';
  char exp_text[8];
  auto [exp_end, exp_ec] = std::to_chars(exp_text, exp_text + sizeof exp_text, exponent);
  (void)exp_ec;
  out.append(exp_text, exp_end);
}

void write(json::Writer& w, const Image& image) {
  w.begin_object();
  w.member("width", image.width);
  w.member("height", image.height);
  w.member("source", image.source);
  w.end_object();
}

void write(json::Writer& w, const Block& block) {
  w.begin_object();
  w.member("kind", kind_name(block));
  std::visit(Overloaded{
                 [&](const Approval& b) { w.member("lines", b.lines); },
                 [&](const Title& b) {
                   w.member("text", b.text);
                   w.member("subtitle", b.subtitle);
                 },
                 [&](const PlaceDate& b) {
                   w.member("place", b.place);
                   w.member("date", b.date);
                 },
                 [&](const Heading& b) { w.member("text", b.text); },
                 [&](const Paragraph& b) {
                   w.member("text", b.text);
                   w.member("align", align_name(b.align));
                   w.member("bold", b.bold);
                 },
                 [&](const Note& b) { w.member("text", b.text); },
                 [&](const Fields& b) { write_pairs(w, "rows", b.rows); },
                 [&](const Table& b) {
                   w.member("headers", b.headers);
                   w.member("rows", b.rows);
                   w.key("widths");
                   w.begin_array();
                   for (float width : b.widths) write_float(w, width);
                   w.end_array();
                 },
                 [&](const Picture& b) {
                   w.key("image");
                   write(w, b.image);
                   w.member("caption", b.caption);
                   w.key("width_frac");
                   write_float(w, b.width_frac);
                 },
                 [&](const PicturePair& b) {
                   w.key("left");
                   write_captioned(w, b.left);
                   w.key("right");
                   if (b.right) write_captioned(w, *b.right); else w.null();
                 },
                 [&](const Signatures& b) { write_pairs(w, "rows", b.rows); },
                 [](const PageBreak&) {},
             },
             block);
  w.end_object();
}

void write(json::Writer& w, const Document& document) {
  w.begin_object();
  w.member("title", document.title);
  w.key("blocks");
  w.begin_array();
  for (const auto& block : document.blocks) write(w, block);
  w.end_array();
  w.end_object();
}

std::string to_json(const Document& document) {
  json::Writer w;
  write(w, document);
  return w.take();
}

}  // namespace olvix::report::model
