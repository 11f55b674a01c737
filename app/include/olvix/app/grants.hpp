// grants.hpp: the shell operations the page may call, beside the 31 commands; all else is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace olvix::app {

enum class ShellOp : std::uint8_t {
  event_listen,
  event_unlisten,
  event_emit,
  event_emit_to,
  app_name,
  app_version,
  app_identifier,
  dialog_message,
  dialog_open,
  dialog_save,
  process_exit,
  process_restart,
  updater_check,
  updater_download,
  updater_install,
  updater_download_and_install,
  test_dialog_answers,  // only in the automation build
};

struct Grants {
  bool automation = false;
};

// The granted operation of that exact name, or none (unknown, or not granted in this build).
std::optional<ShellOp> granted_operation(std::string_view name, Grants grants);

// The answer JSON of the identity queries (a JSON string), or none for another operation.
std::optional<std::string_view> identity_answer(ShellOp op);

}  // namespace olvix::app
