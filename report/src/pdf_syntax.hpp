// pdf_syntax.hpp: the bytes of PDF objects and content-stream operands, written by hand.
//
// No PDF library serves here: qpdf renumbers objects and adds an /ID, and PoDoFo, libharu and
// cairo impose their own objects, fonts, dates or compression, while the act needs fixed
// object numbers and the same bytes for the same document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olvix::report::pdf::syntax {

// A real number in plain fixed notation with the fewest digits that read back to the same
// float; never an exponent, "nan" or "inf": a non-finite value is written as 0, -0 as 0.
void append_number(std::string& out, float v);
void append_integer(std::string& out, std::int64_t v);
// A hexadecimal string <...> of the bytes, upper-case digits.
void append_hex(std::string& out, std::span<const std::uint8_t> bytes);
void append_hex(std::string& out, std::string_view bytes);
// A text string: UTF-16BE with a byte-order mark, as hex; broken UTF-8 becomes U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);
// A code point as UTF-16BE hex digits (a surrogate pair above U+FFFF), without brackets.
void append_utf16_hex(std::string& out, char32_t c);

// The file under construction: objects are numbered from 1 and written in ascending order,
// each remembered by its byte offset for the cross-reference table.
class File {
 public:
  explicit File(std::size_t reserve_bytes);
  // Starts object `number`, which must be the next one.
  void begin(std::size_t number);
  // Appends object text between "obj" and "endobj".
  std::string& body() { return out_; }
  void end();
  // A whole stream object: the dictionary's entries without /Length, then the data.
  void stream(std::size_t number, std::string_view dictionary_entries, std::span<const std::uint8_t> data);
  // The cross-reference table and trailer; the file's bytes.
  std::string finish(std::size_t root, std::size_t info) &&;

 private:
  std::string out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace olvix::report::pdf::syntax
