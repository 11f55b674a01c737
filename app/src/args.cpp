#include "olvix/app/args.hpp"

#include <fmt/format.h>

#include "olvix/core/store/records.hpp"

namespace olvix::app::args {

std::string refusal(std::string_view command, std::string_view key, std::string_view description) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

Decoded<const json::Value*> member(const json::Value& args, std::string_view command, std::string_view key) {
  const json::Value* value = args.is_object() ? json::find(args, key) : nullptr;
  if (!value) return std::unexpected(refusal(command, key, fmt::format("command {} missing required key {}", command, key)));
  return value;
}

namespace {

template <class T>
Decoded<T> plain(const json::Value& args, std::string_view command, std::string_view key) {
  auto value = member(args, command, key);
  if (!value) return std::unexpected(std::move(value).error());
  T out{};
  if (auto s = json::read(**value, out); !s) return std::unexpected(refusal(command, key, s.error()));
  return out;
}

}  // namespace

Decoded<std::string> text(const json::Value& args, std::string_view command, std::string_view key) {
  return plain<std::string>(args, command, key);
}

Decoded<datetime::Date> date(const json::Value& args, std::string_view command, std::string_view key) {
  return record<datetime::Date>(args, command, key);
}

Decoded<std::int32_t> integer32(const json::Value& args, std::string_view command, std::string_view key) {
  return plain<std::int32_t>(args, command, key);
}

Decoded<bool> boolean(const json::Value& args, std::string_view command, std::string_view key) {
  return plain<bool>(args, command, key);
}

Decoded<std::optional<std::string>> text_or_null(const json::Value& args, std::string_view command,
                                                 std::string_view key) {
  const json::Value* value = args.is_object() ? json::find(args, key) : nullptr;
  if (!value || value->is_null()) return std::optional<std::string>{};
  std::string out;
  if (auto s = json::read(*value, out); !s) return std::unexpected(refusal(command, key, s.error()));
  return std::optional<std::string>(std::move(out));
}

Decoded<std::vector<std::string>> texts(const json::Value& args, std::string_view command, std::string_view key) {
  return plain<std::vector<std::string>>(args, command, key);
}

}  // namespace olvix::app::args
