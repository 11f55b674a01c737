// error.hpp: what can go wrong in the survey store, and the text the user sees for it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace olvix::store {

struct StoreError {
  // Callers act on the kind: the import goes on after `invalid` from adding a log and stops on
  // any other kind.
  enum class Kind : std::uint8_t {
    io,         // a file operation failed, or a stored file is not UTF-8 text
    corrupt,    // a stored JSON file does not read as its record
    not_found,  // the site, survey or flight asked for is not there
    invalid,    // the caller's input is refused
  };
  Kind kind = Kind::io;
  std::string text;   // the display text, shown unchanged
  std::error_code code;  // the system's error, for `io` raised by a file operation

  // "Ошибка доступа к хранилищу: {}" with the system's description and error number.
  static StoreError io(std::error_code code);
  // The same, with a description of our own (a stored file that is not UTF-8).
  static StoreError io(std::string_view description);
  // "Файл хранилища повреждён ({}): {}" with the path as text and the JSON reader's message.
  static StoreError corrupt(std::string_view path_text, std::string_view message);
  // `io` with the system's text for memory running out (ENOMEM): what an operation gives
  // instead of an exception when an allocation fails.
  static StoreError out_of_memory();
  static StoreError not_found(std::string message);
  static StoreError invalid(std::string message);
};

template <class T>
using Result = std::expected<T, StoreError>;

}  // namespace olvix::store
