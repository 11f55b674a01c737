#include "olvix/core/store/names.hpp"

#include <charconv>

#include "olvix/core/text.hpp"
#include "store/texts.hpp"

namespace olvix::store {

namespace {

bool is_replaced(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?': case U'"': case U'<': case U'>': case U'|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

std::string_view trim_dots(std::string_view s) {
  const auto first = s.find_first_not_of('.');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of('.') - first + 1);
}

}  // namespace

std::string safe_name(std::string_view name) {
  std::string cleaned;
  cleaned.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point(name, pos);
    if (is_replaced(c)) {
      cleaned += '_';
    } else if (c == U'\uFFFD' && name.substr(start, pos - start) != "\uFFFD") {
      // A broken sequence cannot reach a file name as it is.
      text::append_utf8(cleaned, c);
    } else {
      cleaned.append(name.substr(start, pos - start));
    }
  }
  // White space first, dots second: " .x. " loses both, ". x" keeps its blank.
  std::string_view trimmed = trim_dots(text::trim(cleaned));
  if (trimmed.empty()) return "file";
  return std::string(trimmed);
}

std::string free_name(const std::filesystem::path& folder, std::string_view name) {
  const std::string base = safe_name(name);
  if (!is_present(folder / base)) return base;

  std::string_view stem = base;
  std::string_view ending;
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot != 0) {
    stem = std::string_view(base).substr(0, dot);
    ending = std::string_view(base).substr(dot);
  }
  // Ends: each try looks at one more name than the folder can hold entries.
  std::string candidate;
  for (std::uint64_t n = 2;; ++n) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    candidate.assign(stem);
    candidate += '-';
    candidate.append(digits, end);
    candidate.append(ending);
    if (!is_present(folder / candidate)) return candidate;
  }
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<void> check_photo_name(std::string_view name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos || name.starts_with('.'))
    return std::unexpected(StoreError::invalid(std::string(texts::bad_photo_name)));
  return {};
}

bool is_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace olvix::store
