#include "olvix/app/grants.hpp"

#include <array>
#include <utility>

namespace olvix::app {

namespace {

constexpr std::array<std::pair<std::string_view, ShellOp>, 17> operations{{
    {"event.listen", ShellOp::event_listen},
    {"event.unlisten", ShellOp::event_unlisten},
    {"event.emit", ShellOp::event_emit},
    {"event.emit_to", ShellOp::event_emit_to},
    {"app.name", ShellOp::app_name},
    {"app.version", ShellOp::app_version},
    {"app.identifier", ShellOp::app_identifier},
    {"dialog.message", ShellOp::dialog_message},
    {"dialog.open", ShellOp::dialog_open},
    {"dialog.save", ShellOp::dialog_save},
    {"process.exit", ShellOp::process_exit},
    {"process.restart", ShellOp::process_restart},
    {"updater.check", ShellOp::updater_check},
    {"updater.download", ShellOp::updater_download},
    {"updater.install", ShellOp::updater_install},
    {"updater.download_and_install", ShellOp::updater_download_and_install},
    {"test.dialog_answers", ShellOp::test_dialog_answers},
}};

}  // namespace

std::optional<ShellOp> granted_operation(std::string_view name, Grants grants) {
  for (const auto& [op_name, op] : operations) {
    if (op_name != name) continue;
    if (op == ShellOp::test_dialog_answers && !grants.automation) return std::nullopt;
    return op;
  }
  return std::nullopt;
}

std::optional<std::string_view> identity_answer(ShellOp op) {
  // JSON string literals of the identity; none of them needs escaping.
  switch (op) {
    case ShellOp::app_name: return R"("Corvanti Olvix")";
    case ShellOp::app_version: return R"("0.1.1")";
    case ShellOp::app_identifier: return R"("ru.corvanti.olvix")";
    default: return std::nullopt;
  }
}

}  // namespace olvix::app
