// args.hpp: decoders of command arguments, each giving the value or the shell's refusal text.
//
// A refusal reads "invalid args `{key}` for command `{command}`: {description}", where the
// description is "command {command} missing required key {key}" for an absent key (or
// arguments that are no object) and the JSON reader's own message for a value that does not
// decode. Keys match exactly; keys a command does not ask for are ignored.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app::args {

using Refusal = std::string;
template <class T>
using Decoded = std::expected<T, Refusal>;

std::string refusal(std::string_view command, std::string_view key, std::string_view description);

// The member `key`, or the missing-key refusal.
Decoded<const json::Value*> member(const json::Value& args, std::string_view command, std::string_view key);

Decoded<std::string> text(const json::Value& args, std::string_view command, std::string_view key);
// YYYY-MM-DD with a real calendar check.
Decoded<datetime::Date> date(const json::Value& args, std::string_view command, std::string_view key);
Decoded<std::int32_t> integer32(const json::Value& args, std::string_view command, std::string_view key);
Decoded<bool> boolean(const json::Value& args, std::string_view command, std::string_view key);
// Absent or null gives nullopt; any other non-text is refused like a wrong type.
Decoded<std::optional<std::string>> text_or_null(const json::Value& args, std::string_view command,
                                                 std::string_view key);
Decoded<std::vector<std::string>> texts(const json::Value& args, std::string_view command, std::string_view key);

// A record by its own reader (`json::Status read(const json::Value&, T&)`).
template <class T>
Decoded<T> record(const json::Value& args, std::string_view command, std::string_view key) {
  auto value = member(args, command, key);
  if (!value) return std::unexpected(std::move(value).error());
  T out{};
  if (auto s = read(**value, out); !s) return std::unexpected(refusal(command, key, s.error()));
  return out;
}

}  // namespace olvix::app::args

// Early return of a refusal as the body's error answer.
#define OLVIX_ARG(var, expr)                                                  \
  auto var##_decoded_ = (expr);                                               \
  if (!var##_decoded_) return std::unexpected(std::move(var##_decoded_).error()); \
  auto var = std::move(*var##_decoded_)
