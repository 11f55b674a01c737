// The act's writers on any document: the input is read as a little program that builds a
// Document (block kinds, texts of any bytes, floats of any bits, pictures of any size and
// bytes), and both writers must render it without crashing into a well-formed container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/report/docx.hpp"
#include "olvix/report/pdf.hpp"

namespace {

using namespace olvix::report::model;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte(), size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  float real() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  std::uint32_t count(std::uint32_t limit) { return byte() % limit; }
  Image image() {
    Image im;
    const std::uint8_t shape = byte();
    im.width = (shape & 1) ? 0 : (static_cast<std::uint32_t>(byte()) << (shape & 0x1E));
    im.height = (shape & 0x20) ? 0 : (static_cast<std::uint32_t>(byte()) << ((shape >> 2) & 0x1E));
    const std::string bytes = text();
    if ((shape & 0x40) == 0) im.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    im.source = "photo.jpg";
    return im;
  }
  std::vector<std::string> texts(std::uint32_t limit) {
    std::vector<std::string> out(count(limit));
    for (auto& s : out) s = text();
    return out;
  }
  std::vector<TextPair> pairs() {
    std::vector<TextPair> out(count(8));
    for (auto& [a, b] : out) {
      a = text();
      b = text();
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

Block block(Input& in) {
  switch (in.byte() % 12) {
    case 0: return Approval{in.texts(6)};
    case 1: {
      Title t{in.text(), std::nullopt};
      if (in.byte() & 1) t.subtitle = in.text();
      return t;
    }
    case 2: return PlaceDate{in.text(), in.text()};
    case 3: return Heading{in.text()};
    case 4: return Paragraph{in.text(), static_cast<Align>(in.byte() % 4), (in.byte() & 1) != 0};
    case 5: return Note{in.text()};
    case 6: return Fields{in.pairs()};
    case 7: {
      Table t{in.texts(8), {}, {}};
      const std::uint32_t columns = in.count(8);
      for (std::uint32_t c = 0; c < columns; ++c) t.widths.push_back(in.real());
      const std::uint32_t rows = in.count(24);
      for (std::uint32_t r = 0; r < rows; ++r) t.rows.push_back(in.texts(10));
      return t;
    }
    case 8: return Picture{in.image(), in.text(), in.real()};
    case 9: {
      PicturePair p{{in.image(), in.text()}, std::nullopt};
      if (in.byte() & 1) p.right = CaptionedImage{in.image(), in.text()};
      return p;
    }
    case 10: return Signatures{in.pairs()};
    default: return PageBreak{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Document document{in.text(), {}};
  while (!in.empty() && document.blocks.size() < 64) document.blocks.push_back(block(in));

  const auto pdf = olvix::report::pdf::render(document);
  if (!pdf || !pdf->starts_with("%PDF-1.7\n") || !pdf->ends_with("%%EOF\n")) std::abort();
  const auto docx = olvix::report::docx::render(document);
  if (!docx || docx->size() < 22 || docx->substr(docx->size() - 22, 4) != std::string_view("PK\x05\x06", 4)) std::abort();
  return 0;
}
