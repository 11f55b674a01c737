#include "olvix/core/store/error.hpp"

#include <fmt/format.h>

#include <utility>

#include "store/texts.hpp"

namespace olvix::store {

StoreError StoreError::io(std::error_code code) {
  std::string description = fmt::format(fmt::runtime(texts::system_error), code.message(), code.value());
  StoreError e = io(description);
  e.code = code;
  return e;
}

StoreError StoreError::io(std::string_view description) {
  return {Kind::io, fmt::format(fmt::runtime(texts::io), description), {}};
}

StoreError StoreError::corrupt(std::string_view path_text, std::string_view message) {
  return {Kind::corrupt, fmt::format(fmt::runtime(texts::corrupt), path_text, message), {}};
}

StoreError StoreError::out_of_memory() { return io(std::make_error_code(std::errc::not_enough_memory)); }

StoreError StoreError::not_found(std::string message) { return {Kind::not_found, std::move(message), {}}; }

StoreError StoreError::invalid(std::string message) { return {Kind::invalid, std::move(message), {}}; }

}  // namespace olvix::store
