#include "plain_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace olvix::app::commands {

std::expected<void, std::error_code> write_whole(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::error_code code(errno, std::generic_category());
      ::close(fd);
      return std::unexpected(code);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

}  // namespace olvix::app::commands
