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

void append_float(std::string& out, float v) { json::append_float(out, v); }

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
