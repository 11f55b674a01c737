#include "olvix/core/store/json_file.hpp"

#include "olvix/core/file.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/text.hpp"
#include "store/texts.hpp"

namespace olvix::store {

Result<std::string> read_bytes(const std::filesystem::path& path) {
  auto bytes = file::read(path);
  if (!bytes) return std::unexpected(StoreError::io(bytes.error()));
  return std::move(*bytes);
}

Result<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (bytes && !text::is_valid_utf8(*bytes)) return std::unexpected(StoreError::io(texts::not_utf8));
  return bytes;
}

StoreError unreadable_record(const std::filesystem::path& path, std::string_view bytes, std::string_view message) {
  if (!text::is_valid_utf8(bytes)) return StoreError::io(texts::not_utf8);
  return corrupt_file(path, message);
}

Result<void> write_text(const std::filesystem::path& path, std::string_view bytes) {
  if (auto written = write_file_atomic(path, bytes); !written) return std::unexpected(StoreError::io(written.error()));
  return {};
}

StoreError corrupt_file(const std::filesystem::path& path, std::string_view message) {
  return StoreError::corrupt(text::path_text(path), message);
}

}  // namespace olvix::store
