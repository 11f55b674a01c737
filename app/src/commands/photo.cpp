// The `photo` scheme: photo://localhost/<site id>/<survey id>/<file name>, the three parts
// percent-encoded together by the page (so the slashes may arrive as %2F) or plainly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvix/app/commands/survey.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"

namespace olvix::app::commands::survey {

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// One pass from the left: "%" with two hex digits is that byte; anything else, a "%" without
// two digits after it included, is kept as it is. A "%" that decoding produced is not decoded
// again.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    if (s[pos] == '%' && pos + 2 < s.size()) {
      auto high = hex_digit(s[pos + 1]);
      auto low = hex_digit(s[pos + 2]);
      if (high && low) {
        out.push_back(static_cast<char>(*high << 4 | *low));
        pos += 2;
        continue;
      }
    }
    out.push_back(s[pos]);
  }
  return out;
}

SchemeResponse not_found() { return SchemeResponse{404, {}, {}}; }

}  // namespace

SchemeResponse photo_response(const AppState& state, std::string_view raw_path) {
  std::string_view path = raw_path.substr(0, raw_path.find('?'));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string decoded = percent_decode(path);
  // C file functions end a path at NUL: "a.jpg%00x" would open a.jpg, a file the page never
  // asked for. Such a name is refused like one holding a slash.
  if (decoded.find('\0') != std::string::npos) return not_found();
  const std::string text = text::lossy_utf8(decoded);

  const std::string_view all = text;
  const std::size_t first = all.find('/');
  if (first == std::string_view::npos) return not_found();
  const std::size_t second = all.find('/', first + 1);
  if (second == std::string_view::npos) return not_found();
  const std::string_view site_id = all.substr(0, first);
  const std::string_view survey_id = all.substr(first + 1, second - first - 1);
  const std::string_view name = all.substr(second + 1);  // keeps any further slashes

  auto photo = state.store.photo_path(site_id, survey_id, name);
  if (!photo) return not_found();
  auto bytes = file::read(*photo);
  if (!bytes) return not_found();
  SchemeResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}};
  response.body.assign(bytes->begin(), bytes->end());
  return response;
}

}  // namespace olvix::app::commands::survey
