// served_file.cpp: the open file behind a streamed scheme answer.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "olvix/app/command.hpp"

namespace olvix::app {

ServedFile::ServedFile(ServedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ServedFile& ServedFile::operator=(ServedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ServedFile::~ServedFile() {
  if (fd_ >= 0) ::close(fd_);
}

int ServedFile::release() {
  size_ = 0;
  return std::exchange(fd_, -1);
}

std::optional<std::vector<std::uint8_t>> read_served(const ServedFile& file) {
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes(file.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(file.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shrunk since it was opened
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace olvix::app
