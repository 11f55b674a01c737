#include "olvix/app/dispatch.hpp"

#include <fmt/format.h>

#include "olvix/app/commands/legal.hpp"
#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/report.hpp"
#include "olvix/app/commands/survey.hpp"
#include "olvix/app/worker_pool.hpp"

namespace olvix::app {

std::vector<Command> command_table() {
  std::vector<Command> rows;
  for (auto part : {commands::survey::table(), commands::legal::table(), commands::report::table(),
                    commands::maps::table()})
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

const Command* find_command(std::span<const Command> table, std::string_view name) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Answer run_body(const Command& command, Context& context, const json::Value& args) {
  // Bodies report failures as answers; what still escapes (an allocation failure, a library
  // that throws) must not take the window down or leave the page waiting for ever.
  try {
    return command.body(context, args);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Внутренняя ошибка команды {}: {}", command.name, e.what()));
  } catch (...) {
    return std::unexpected(fmt::format("Внутренняя ошибка команды {}", command.name));
  }
}

bool dispatch(std::span<const Command> table, std::string_view name, json::Value args, Context& context,
              WorkerPool& pool, Responder respond) {
  const Command* command = find_command(table, name);
  if (!command) {
    respond(std::unexpected(not_found_text(name)));
    return false;
  }
  if (command->runs == Runs::short_) {
    respond(run_body(*command, context, args));
    return true;
  }
  // The responder is shared with the fallback below: whichever path runs, it runs once.
  auto shared = std::make_shared<Responder>(std::move(respond));
  auto posted = pool.post([command, &context, args = std::move(args), shared]() mutable {
    (*shared)(run_body(*command, context, args));
  });
  if (!posted) (*shared)(std::unexpected(fmt::format("Не удалось запустить команду {}: нет свободного потока", name)));
  return true;
}

Answer dispatch_inline(std::span<const Command> table, std::string_view name, const json::Value& args,
                       Context& context) {
  const Command* command = find_command(table, name);
  if (!command) return std::unexpected(not_found_text(name));
  return run_body(*command, context, args);
}

std::expected<Message, std::string> parse_message(std::string_view message_json) {
  auto value = json::parse(message_json);
  if (!value) return std::unexpected("invalid message: " + value.error());
  if (!value->is_object()) return std::unexpected(std::string("invalid message: expected an object {name, args}"));
  const json::Value* name = json::find(*value, "name");
  if (!name || !name->is_string())
    return std::unexpected(std::string("invalid message: the key name must be a string"));
  Message message;
  message.name = name->get<std::string>();
  if (auto args = value->find("args"); args != value->end()) message.args = std::move(*args);
  else message.args = json::Value::object();
  return message;
}

}  // namespace olvix::app
