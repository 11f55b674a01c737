#include "pdf_syntax.hpp"

#include <cassert>
#include <charconv>
#include <cmath>

#include "olvix/core/text.hpp"

namespace olvix::report::pdf::syntax {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, std::uint8_t b) {
  out += hex_digits[b >> 4];
  out += hex_digits[b & 0x0F];
}

void append_hex_16(std::string& out, std::uint16_t v) {
  append_hex_byte(out, static_cast<std::uint8_t>(v >> 8));
  append_hex_byte(out, static_cast<std::uint8_t>(v & 0xFF));
}

// A cross-reference entry is exactly 20 bytes: 10 digits, space, 5 digits, space, type, EOL.
void append_xref_entry(std::string& out, std::size_t offset, std::string_view tail) {
  char digits[10];
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + offset % 10);
    offset /= 10;
  }
  out.append(digits, sizeof digits);
  out += tail;
}

}  // namespace

void append_number(std::string& out, float v) {
  if (!std::isfinite(v) || v == 0) {
    out += '0';
    return;
  }
  // The float's own shortest digits in fixed notation (0.000001, never 1e-06). Below a
  // millionth of a point nothing is visible, and cutting such values to 0 keeps every number
  // within the buffer: the largest float has 39 integer digits.
  if (std::fabs(v) < 1e-6F) {
    out += '0';
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc{}) {
    out += '0';
    return;
  }
  out.append(buf, end);
}

void append_integer(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold any 64-bit integer
  out.append(buf, end);
}

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '<';
  for (std::uint8_t b : bytes) append_hex_byte(out, b);
  out += '>';
}

void append_hex(std::string& out, std::string_view bytes) {
  out += '<';
  for (char c : bytes) append_hex_byte(out, static_cast<std::uint8_t>(c));
  out += '>';
}

void append_utf16_hex(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x10000) {
    append_hex_16(out, static_cast<std::uint16_t>(c));
    return;
  }
  const char32_t v = c - 0x10000;
  append_hex_16(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
  append_hex_16(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
}

void append_text_string(std::string& out, std::string_view utf8) {
  const std::string repaired = text::is_valid_utf8(utf8) ? std::string(utf8) : text::lossy_utf8(utf8);
  out += "<FEFF";
  for (std::size_t pos = 0; pos < repaired.size();) append_utf16_hex(out, text::next_code_point(repaired, pos));
  out += '>';
}

File::File(std::size_t reserve_bytes) {
  out_.reserve(reserve_bytes);
  // A binary comment right after the header tells transfer tools the file is not text.
  out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  offsets_.push_back(0);  // object 0, the head of the free list
}

void File::begin(std::size_t number) {
  // Objects are written strictly in ascending order: the next number is the count so far.
  assert(number == offsets_.size());
  (void)number;
  offsets_.push_back(out_.size());
  append_integer(out_, static_cast<std::int64_t>(offsets_.size() - 1));
  out_ += " 0 obj\n";
}

void File::end() { out_ += "\nendobj\n"; }

void File::stream(std::size_t number, std::string_view dictionary_entries, std::span<const std::uint8_t> data) {
  begin(number);
  out_ += "<<";
  out_ += dictionary_entries;
  out_ += " /Length ";
  append_integer(out_, static_cast<std::int64_t>(data.size()));
  out_ += ">>\nstream\n";
  out_.append(reinterpret_cast<const char*>(data.data()), data.size());
  out_ += "\nendstream";
  end();
}

std::string File::finish(std::size_t root, std::size_t info) && {
  const std::size_t xref = out_.size();
  out_ += "xref\n0 ";
  append_integer(out_, static_cast<std::int64_t>(offsets_.size()));
  out_ += '\n';
  append_xref_entry(out_, 0, " 65535 f \n");
  for (std::size_t i = 1; i < offsets_.size(); ++i) append_xref_entry(out_, offsets_[i], " 00000 n \n");
  out_ += "trailer\n<</Size ";
  append_integer(out_, static_cast<std::int64_t>(offsets_.size()));
  out_ += " /Root ";
  append_integer(out_, static_cast<std::int64_t>(root));
  out_ += " 0 R /Info ";
  append_integer(out_, static_cast<std::int64_t>(info));
  out_ += " 0 R>>\nstartxref\n";
  append_integer(out_, static_cast<std::int64_t>(xref));
  out_ += "\n%%EOF\n";
  return std::move(out_);
}

}  // namespace olvix::report::pdf::syntax
