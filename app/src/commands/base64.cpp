#include "olvix/app/commands/base64.hpp"

#include <array>

namespace olvix::app {

namespace {

constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(invalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<std::uint8_t, 256> sextet = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_chars = text.size() - padding;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int held = 0;  // bits in `bits` not yet given out
  for (std::size_t pos = 0; pos < data_chars; ++pos) {
    const std::uint8_t value = sextet[static_cast<unsigned char>(text[pos])];
    if (value == invalid) return std::nullopt;  // "=" inside the text included
    bits = (bits << 6) | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  // A last group of two characters carries 4 spare bits, of three 2: they must be zero, so that
  // no two texts give the same bytes. Three "=" (one character in a group) never hold a byte.
  if (padding > 0 && data_chars % 4 == 1) return std::nullopt;
  if (bits != 0) return std::nullopt;
  return out;
}

}  // namespace olvix::app
