// model.hpp: the survey act as a neutral document, and its compact JSON form.
//
// The act builder is the only producer of a `Document`; the preview answers it as JSON and
// the PDF and DOCX writers lay it out. A document is built once and only read afterwards, so
// picture bytes live in a shared immutable buffer: the writers and a photo printed on two
// cards share one copy of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "olvix/core/json.hpp"

namespace olvix::report::model {

// The whole JPEG file of a picture, shared and never changed.
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A JPEG picture of the act. Made only by build::image, so `width` and `height` are always
// what jpeg::info read from `bytes`.
struct Image {
  Bytes bytes;         // never written to JSON
  std::string source;  // "map", or the photo's file name
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The alignment of a paragraph.
enum class Align : std::uint8_t { left, center, right, justify };

// What jpeg::info reads from the first start-of-frame marker.
struct JpegInfo {
  std::uint32_t width = 0;      // samples per line
  std::uint32_t height = 0;     // lines
  std::uint8_t components = 0;  // 1 grey, 3 colour, 4 CMYK
  friend bool operator==(const JpegInfo&, const JpegInfo&) = default;
};

using TextPair = std::pair<std::string, std::string>;
using CaptionedImage = std::pair<Image, std::string>;  // a picture and its caption

// The twelve kinds of block, in the order of their JSON fields.
struct Approval {
  std::vector<std::string> lines;  // one per line of the approval stamp
};
struct Title {
  std::string text;
  std::optional<std::string> subtitle;
};
struct PlaceDate {
  std::string place;  // may be empty
  std::string date;
};
struct Heading {
  std::string text;
};
struct Paragraph {
  std::string text;  // may hold line breaks
  Align align = Align::left;
  bool bold = false;
};
struct Note {
  std::string text;
};
struct Fields {
  std::vector<TextPair> rows;  // [key, value]
};
struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // each as many cells as there are headers
  std::vector<float> widths;                   // fractions of the text width, summing to 1
};
struct Picture {
  Image image;
  std::string caption;
  float width_frac = 1.0F;  // fraction of the text width
};
struct PicturePair {
  CaptionedImage left;
  std::optional<CaptionedImage> right;
};
struct Signatures {
  std::vector<TextPair> rows;  // [role, name]; the name may be empty
};
struct PageBreak {};

using Block = std::variant<Approval, Title, PlaceDate, Heading, Paragraph, Note, Fields, Table, Picture,
                           PicturePair, Signatures, PageBreak>;

// The survey act.
struct Document {
  std::string title;  // becomes the PDF's document title
  std::vector<Block> blocks;
};

// The JSON name of a block's kind ("approval", ..., "page_break") and of an alignment.
std::string_view kind_name(const Block& block);
std::string_view align_name(Align align);

// A 32-bit float as the shortest decimal that reads back to the same float, laid out by the
// JSON number rule (0.06, 1.0, 1e-7); null when not finite.
void append_float(std::string& out, float v);

// Compact JSON form: `kind` first in every block, `Image` as width, height, source (bytes are
// never written), pairs as two-element arrays, absent subtitle or right picture as null.
void write(json::Writer& w, const Image& image);
void write(json::Writer& w, const Block& block);
void write(json::Writer& w, const Document& document);
std::string to_json(const Document& document);

}  // namespace olvix::report::model
