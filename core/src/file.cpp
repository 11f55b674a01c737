#include "olvix/core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace olvix::file {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// At most `max_bytes` from the open regular file `fd` of `info`.
std::expected<std::string, std::error_code> read_open(const Fd& fd, const struct stat& info, std::size_t max_bytes) {
  std::string bytes;
  if (info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    // One byte more than the size, so that the read that sees the end needs no growth.
    bytes.reserve((size > max_bytes ? max_bytes : size) + 1);
  }
  std::size_t used = 0;
  while (used < max_bytes) {
    // The file may still be growing: read on in steps past the size fstat gave.
    if (bytes.capacity() == used) bytes.reserve(bytes.capacity() * 2 + 4096);
    std::size_t room = bytes.capacity() - used;
    if (room > max_bytes - used) room = max_bytes - used;
    ssize_t got = 0;
    int error = 0;
    // The read goes straight into the string's room, which is never zero-filled first.
    bytes.resize_and_overwrite(used + room, [&](char* data, std::size_t) noexcept {
      got = ::read(fd.get(), data + used, room);
      if (got < 0) {
        error = errno;
        return used;
      }
      return used + static_cast<std::size_t>(got);
    });
    if (got < 0) {
      if (error == EINTR) continue;
      return std::unexpected(std::error_code(error, std::generic_category()));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

namespace {

// Opens a regular file without waiting on a pipe and gives its size through `info`.
std::expected<Fd, std::error_code> open_regular(const std::filesystem::path& path, struct stat& info) {
  // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer forever;
  // regular files ignore the flag.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return fd;
}

}  // namespace

std::expected<std::string, std::error_code> read(const std::filesystem::path& path, std::size_t max_bytes) {
  struct stat info {};
  auto fd = open_regular(path, info);
  if (!fd) return std::unexpected(fd.error());
  return read_open(*fd, info, max_bytes);
}

std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path, std::size_t max_bytes) {
  struct stat info {};
  auto fd = open_regular(path, info);
  if (!fd) return std::unexpected(fd.error());
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::unexpected(too_large);
  // One byte past the cap tells a file that grew beyond it from one that ends there.
  const std::size_t limit = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
  auto bytes = read_open(*fd, info, limit);
  if (bytes && bytes->size() > max_bytes) return std::unexpected(too_large);
  return bytes;
}

std::expected<std::string, std::error_code> read_head(const std::filesystem::path& path, std::size_t head_bytes,
                                                      std::size_t max_file_bytes) {
  struct stat info {};
  auto fd = open_regular(path, info);
  if (!fd) return std::unexpected(fd.error());
  if (static_cast<std::uint64_t>(info.st_size) > max_file_bytes)
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  return read_open(*fd, info, head_bytes);
}

}  // namespace olvix::file
