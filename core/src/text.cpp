/*
 * Checks, repairs, decodes, trims and lower-cases UTF-8 text, and turns paths into text. Checking,
 * repairing, counting and trimming all rest on sequence_length, so they agree on where a character
 * ends and how much of a bad sequence counts as one error. Lower-casing is left to ICU.
 */
#include "olvix/core/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <cstring>
#include <memory>

namespace olvix::text {

namespace {

// Length of the valid UTF-8 sequence starting at s[pos], or 0 with `bad` set to the length of
// the maximal invalid subpart (at least 1), following the Unicode "best practice" for U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
  // `pos` must lie inside the string; callers test that first.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The second byte has a narrower range after some lead bytes: below A0 after E0 is overlong,
    // and above 9F after ED is a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    // Likewise, below 90 after F0 is overlong, and above 8F after F4 lies beyond U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) {
      bad = i;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[pos + i]);
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      // The offending byte is not part of the bad length. For E2 41 this gives 1, so the "A" is
      // read afresh.
      bad = i;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ull;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Logs and store files are mostly ASCII: skip it eight bytes at a time.
    if (bytes.size() - pos >= 8) {
      std::uint64_t word = 0;
      // memcpy reads from any alignment, and the test below does not depend on byte order because
      // it looks at the same bit in every byte.
      std::memcpy(&word, bytes.data() + pos, 8);
      if ((word & high_bits) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t n = sequence_length(bytes, pos, bad);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a starting size: a lone bad byte grows to three, and the string grows further if needed.
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = sequence_length(bytes, pos, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad;
    } else {
      out.append(bytes.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

// "a/b/" and "a/b/." both give "b", since empty and "." parts are skipped. "/" and "a/.." give an
// empty path, as neither ends in a name.
std::filesystem::path last_component(const std::filesystem::path& path) {
  std::filesystem::path last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (last == "..") return {};
  return last;
}

std::string file_name_text(const std::filesystem::path& path) { return lossy_utf8(last_component(path).native()); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// `pos` must be inside the string. It moves on by at least one byte even for bad input, so loops
// over it end.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  std::size_t bad = 0;
  const std::size_t n = sequence_length(s, pos, bad);
  if (n == 0) {
    pos += bad;
    return 0xFFFD;
  }
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
  char32_t c = 0;
  switch (n) {
    case 1: c = b(0); break;
    case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    // For E2 82 AC: 2 << 12, 2 << 6 and 2C combine to 20AC, the euro sign.
    case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
  }
  pos += n;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A bad sequence counts as one, the same as the U+FFFD that lossy_utf8 puts in its place.
std::size_t code_points(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < s.size(); ++count) next_code_point(s, pos);
  return count;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(s, next))) break;
    pos = next;
  }
  return s.substr(pos);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t probe = start;
    const char32_t c = next_code_point(s, probe);
    // The bytes stepped over must decode to one code point ending exactly at `end`; a stray or cut
    // sequence stops the trimming.
    if (probe != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

// If ICU reports an error, the text comes back unchanged, so callers always get something to
// compare.
std::string to_lower(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return std::string(s);
  std::string out(s.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                           static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt has room enough.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(s);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(s);
}

}  // namespace olvix::text
