// json_sax.hpp: what every reader built on nlohmann's SAX events shares with `json::parse`, so
// that a one-pass reader refuses exactly the texts `parse` refuses, with the same messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace olvix::json::detail {

// The refusal `parse` gives before lexing: a byte-order mark, or a NUL byte (which nlohmann's
// lexer would take for the end of the input). None for a text that may be lexed.
std::optional<std::string> refuse_before_lexing(std::string_view text);

// A float token read again with from_chars (locale-free), or none with `error` set to "number
// out of range: …" for a value beyond the double range. `lexed` is nlohmann's own reading.
std::optional<double> reread_float(double lexed, const std::string& token, std::string& error);

// The lexer's message without its "[json.exception.parse_error.101] " prefix, as valid UTF-8.
std::string parse_error_text(const nlohmann::detail::exception& ex);

}  // namespace olvix::json::detail
