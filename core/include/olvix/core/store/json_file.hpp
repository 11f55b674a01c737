// json_file.hpp: how one record is written to and read from a JSON file of the store.
#pragma once

#include <filesystem>
#include <new>
#include <string>

#include "olvix/core/json.hpp"
#include "olvix/core/store/error.hpp"

namespace olvix::store {

// The file's text: `io` when it cannot be read or is not valid UTF-8.
Result<std::string> read_text(const std::filesystem::path& path);
// `bytes` atomically and durably over `path`, missing folders created: `io` on failure.
Result<void> write_text(const std::filesystem::path& path, std::string_view bytes);
// The damaged-file error for `path` with the JSON reader's message.
StoreError corrupt_file(const std::filesystem::path& path, std::string_view message);
// The whole file, as `read_text` but not checked for UTF-8 (`io` when it cannot be read).
Result<std::string> read_bytes(const std::filesystem::path& path);
// Why `bytes` read from `path` did not give a record: `io` when they are not UTF-8, else
// `corrupt` with the JSON reader's message.
StoreError unreadable_record(const std::filesystem::path& path, std::string_view bytes, std::string_view message);

// Writes the record in the indented layout (two blanks, no line break at the end), atomically:
// readers see the old file or the new one, whole, even after a crash or power failure.
template <class T>
Result<void> write_json(const std::filesystem::path& path, const T& record) {
  // The text of a large route is as large as its file: memory running out is the write's error.
  try {
    return write_text(path, json::to_text(record, json::Layout::indented));
  } catch (const std::bad_alloc&) {
    return std::unexpected(StoreError::out_of_memory());
  }
}

// Reads the record: `io` when the file cannot be read or is not UTF-8, `corrupt` naming the
// path when it does not read as the record (an empty or truncated file included). Whether the
// file exists is the caller's question.
//
// The UTF-8 check runs only when reading fails: the JSON reader accepts nothing but valid UTF-8
// (inside strings it checks every sequence, outside them only ASCII is JSON), so a file that
// reads as a record is valid, and checking it first would scan every listed file twice.
template <class T>
Result<T> read_json(const std::filesystem::path& path) {
  // The file and its parsed value are file-sized: memory running out is the read's error, never
  // an exception and never a damaged file.
  try {
    auto bytes = read_bytes(path);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    auto record = json::from_text<T>(*bytes);
    if (!record && record.error() == json::out_of_memory) return std::unexpected(StoreError::out_of_memory());
    if (!record) return std::unexpected(unreadable_record(path, *bytes, record.error()));
    return std::move(*record);
  } catch (const std::bad_alloc&) {
    return std::unexpected(StoreError::out_of_memory());
  }
}

}  // namespace olvix::store
