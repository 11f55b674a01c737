#include "olvix/core/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace olvix::file {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, std::error_code> read(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer forever;
  // regular files ignore the flag.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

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

}  // namespace olvix::file
