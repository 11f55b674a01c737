// Fuzzes the mapped reader with a mapping taken from the first bytes of the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/text.hpp"

namespace {

constexpr std::array<std::string_view, 8> patterns = {
    "%d.%m.%Y %H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%y-%m-%d %H:%M:%S",
    "%d/%m/%Y %H:%M:%S", "%m/%d/%Y %H:%M:%S", "%F %T%.f",          "%e %b %Y %I:%M %p"};
constexpr std::array<char32_t, 8> delimiters = {U',', U';', U'\t', U'|', U'"', U'\n', U'§', U'→'};

std::optional<std::uint64_t> optional_column(std::uint8_t b) {
  if (b & 0x80) return std::nullopt;
  return b == 0x7F ? UINT64_MAX : b % 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t head = 12;
  if (size < head) return 0;
  olvix::devices::CsvMapping m;
  m.delimiter = (data[0] & 0x80) ? delimiters[data[0] % delimiters.size()] : static_cast<char32_t>(data[0]);
  m.skip_rows = data[1] % 4;
  m.time = data[2] % 8;
  m.lat = data[3] % 8;
  m.lon = data[4] % 8;
  m.value = data[5] % 8;
  m.unit = (data[6] & 1) ? olvix::measurement::Unit::LelM : olvix::measurement::Unit::PpmM;
  m.height = optional_column(data[7]);
  m.signal = optional_column(data[8]);
  m.range = optional_column(data[9]);
  m.satellites = optional_column(data[10]);
  m.scanning = optional_column(data[6] >> 1);
  std::string_view rest(reinterpret_cast<const char*>(data + head), size - head);
  // Either a pattern of our own list, or one written in the input up to the first NUL.
  if (data[11] < 0xC0) {
    m.time_format = patterns[data[11] % patterns.size()];
  } else {
    const std::size_t cut = rest.find('\0');
    m.time_format = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  // The reader takes decoded text; a raw run as well checks it never trips on broken bytes.
  const int offset_seconds = static_cast<int>(data[1]) * 337 - 43000;
  const std::string text = olvix::text::lossy_utf8(rest);
  for (const std::string_view input : {std::string_view(text), rest}) {
    const auto got = olvix::devices::csv_mapped::parse(input, m, offset_seconds);
    if (got && (got->measurements.empty() || got->warnings.size() > 2)) __builtin_trap();
    if (!got && got.error().text.empty()) __builtin_trap();
  }
  return 0;
}
