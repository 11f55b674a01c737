// The act's map snapshot decoder: strict Base64 has one spelling per byte string, so whatever
// decodes must encode back to exactly the input, and any bytes must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/commands/base64.hpp"
#include "olvix/app/commands/report.hpp"

namespace {

std::string encode(const std::vector<std::uint8_t>& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t pos = 0;
  for (; pos + 3 <= bytes.size(); pos += 3) {
    const unsigned v = bytes[pos] << 16 | bytes[pos + 1] << 8 | bytes[pos + 2];
    for (int shift : {18, 12, 6, 0}) out += alphabet[v >> shift & 63];
  }
  const std::size_t rest = bytes.size() - pos;
  if (rest > 0) {
    const unsigned v = bytes[pos] << 16 | (rest == 2 ? bytes[pos + 1] << 8 : 0);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += rest == 2 ? alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = olvix::app::decode_base64(text); decoded && encode(*decoded) != text) std::abort();

  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto back = olvix::app::decode_base64(encode(bytes));
  if (!back || *back != bytes) std::abort();

  // A data URL decodes what follows its first comma.
  const auto url = olvix::app::commands::report::decode_snapshot("data:image/jpeg;base64," + encode(bytes));
  if (!url || *url != bytes) std::abort();
  (void)olvix::app::commands::report::decode_snapshot(text);
  return 0;
}
