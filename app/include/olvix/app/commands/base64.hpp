// base64.hpp: a strict decoder of standard Base64 (the map snapshot of the act).
//
// Alphabet A–Z, a–z, 0–9, "+", "/"; "=" padding to a multiple of four characters, only at the
// end and at most two; the unused bits of the last character zero; no white space or line
// breaks. The text has one spelling per byte string, and anything else is refused (general
// decoders, OpenSSL's among them, skip white space and accept what this refuses).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace olvix::app {

// The bytes, or none when the text breaks a rule. The empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace olvix::app
