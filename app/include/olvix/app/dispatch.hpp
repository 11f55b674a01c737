// dispatch.hpp: answers one call of the page by command name, the same way in the window and
// in the tests.
//
// The name is matched exactly against the rows of the four command tables; a short command
// runs at once on the calling thread, a long one on the worker pool. Whatever happens, the
// responder is called exactly once. The only catch-all of the program is here.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/command.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app {

class WorkerPool;

// Called once per call, from the calling thread (short) or a pool worker (long).
using Responder = std::function<void(Answer)>;

// The rows of the survey, legal, report and maps tables, in that order.
std::vector<Command> command_table();

// The row named exactly `name`, or nullptr.
const Command* find_command(std::span<const Command> table, std::string_view name);

// "Command {} not found".
std::string not_found_text(std::string_view name);

// Runs one body to its end; a body that throws answers a fixed text instead.
Answer run_body(const Command& command, Context& context, const json::Value& args);

// One call. Returns whether the name was known; for an unknown name the responder gets the
// not-found text before this returns.
bool dispatch(std::span<const Command> table, std::string_view name, json::Value args, Context& context,
              WorkerPool& pool, Responder respond);

// The same call answered inline, long commands included (fuzzing, benchmarks, headless tests).
Answer dispatch_inline(std::span<const Command> table, std::string_view name, const json::Value& args,
                       Context& context);

// A page message {name, args} as the bridge receives it, JSON text.
struct Message {
  std::string name;
  json::Value args;
};
std::expected<Message, std::string> parse_message(std::string_view message_json);

}  // namespace olvix::app
