// answers.hpp: how the command bodies turn results and failures into answers.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "olvix/app/command.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/store/error.hpp"

namespace olvix::app::commands {

// A result's compact JSON text.
template <class T>
Answer json_answer(const T& result) {
  return json::to_text(result);
}

// One message text for the page.
inline std::unexpected<std::string> message(std::string text) { return std::unexpected(std::move(text)); }

// The store error's display text, shown unchanged.
inline std::unexpected<std::string> err(store::StoreError error) { return std::unexpected(std::move(error.text)); }

// A file-system failure as the user reads it: the system's description with its error number,
// worded like the store's own ("… (код ошибки 2)").
inline std::string system_text(const std::error_code& code) {
  return fmt::format("{} (код ошибки {})", code.message(), code.value());
}

}  // namespace olvix::app::commands
