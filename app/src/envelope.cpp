#include "olvix/app/envelope.hpp"

#include "olvix/core/json.hpp"

namespace olvix::app {

namespace {
constexpr std::string_view ok_head = R"({"ok":true,"value":)";
constexpr std::string_view error_head = R"({"ok":false,"error":)";
}  // namespace

std::string ok_envelope(std::string_view value_json) {
  std::string out;
  out.reserve(ok_head.size() + value_json.size() + 1);
  out.append(ok_head);
  out.append(value_json);
  out.push_back('}');
  return out;
}

std::string error_envelope(std::string_view text) {
  std::string out;
  out.reserve(error_head.size() + text.size() + 8);
  out.append(error_head);
  json::append_string(out, text);
  out.push_back('}');
  return out;
}

std::string envelope(const Answer& answer) {
  return answer ? ok_envelope(*answer) : error_envelope(answer.error());
}

}  // namespace olvix::app
