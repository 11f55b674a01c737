// Page messages: any bytes give exactly one answer through the dispatcher, a value or a text,
// with stub bodies that decode every kind of argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/app/args.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/envelope.hpp"
#include "olvix/core/json.hpp"

namespace {

using namespace olvix;
using namespace olvix::app;

Answer all_kinds(Context&, const json::Value& args) {
  OLVIX_ARG(text, args::text(args, "all_kinds", "text"));
  OLVIX_ARG(date, args::date(args, "all_kinds", "date"));
  OLVIX_ARG(number, args::integer32(args, "all_kinds", "number"));
  OLVIX_ARG(flag, args::boolean(args, "all_kinds", "flag"));
  OLVIX_ARG(maybe, args::text_or_null(args, "all_kinds", "maybe"));
  OLVIX_ARG(list, args::texts(args, "all_kinds", "list"));
  (void)date;
  return std::to_string(number + (flag ? 1 : 0) + static_cast<int>(text.size() + list.size() + (maybe ? 1 : 0)));
}

Answer throws(Context&, const json::Value& args) {
  if (args.is_object() && args.contains("boom")) throw std::runtime_error("boom");
  return empty_answer();
}

constexpr Command rows[] = {
    {"all_kinds", Runs::short_, all_kinds},
    {"all_kinds_long", Runs::long_, all_kinds},
    {"throws", Runs::short_, throws},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Context context;
  auto message = parse_message(text);
  std::string reply;
  if (!message) {
    reply = error_envelope(message.error());
  } else {
    reply = envelope(dispatch_inline(rows, message->name, message->args, context));
  }
  // Every reply is one JSON object the page can parse.
  auto parsed = json::parse(reply);
  if (!parsed || !parsed->is_object() || !parsed->contains("ok")) std::abort();
  return 0;
}
