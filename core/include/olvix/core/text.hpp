// text.hpp: UTF-8 checks and repairs, Unicode white space and case folding for our data.
//
// Never <cctype>: isspace and tolower follow the C locale, which GTK sets to the user's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace olvix::text {

bool is_valid_utf8(std::string_view bytes);
// Every maximal invalid subpart becomes one U+FFFD (the WHATWG/Unicode "replacement" rule).
std::string lossy_utf8(std::string_view bytes);
// A path's bytes as text, invalid sequences replaced.
std::string path_text(const std::filesystem::path& path);
// The last named component of a path, read lexically: trailing separators and "." are passed
// over ("a/b/" and "a/b/." give "b"), and a path ending in ".." or a root has none (empty).
std::filesystem::path last_component(const std::filesystem::path& path);
// last_component as text (empty when there is none), invalid bytes replaced.
std::string file_name_text(const std::filesystem::path& path);

// Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);
// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// True when the text is empty or all Unicode white space.
bool is_blank(std::string_view s);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`; U+FFFD on a broken sequence.
char32_t next_code_point(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
// Number of code points (of valid UTF-8).
std::size_t code_points(std::string_view s);

// Full Unicode lower case, independent of the locale (ICU root locale).
std::string to_lower(std::string_view s);

}  // namespace olvix::text
