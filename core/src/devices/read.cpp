#include "olvix/core/devices/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "devices/reader_support.hpp"
#include "olvix/core/devices/blv.hpp"
#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/text.hpp"

namespace olvix::devices {
namespace {

// Only as much of a file as `detect` needs to see a header.
constexpr std::size_t detect_bytes = 4096;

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

std::string system_text(int error) { return std::system_category().message(error); }

// Reads up to `limit` bytes (all when limit is 0), or the errno of the failure.
std::expected<std::string, int> read_bytes(const std::filesystem::path& path, std::size_t limit) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  std::string bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    // One byte more than the size, so that the read that sees the end needs no growth.
    bytes.reserve((limit != 0 && size > limit ? limit : size) + 1);
  }
  std::size_t used = 0;
  while (limit == 0 || used < limit) {
    if (bytes.capacity() - used < 1) bytes.reserve(bytes.capacity() * 2 + 4096);
    std::size_t room = bytes.capacity() - used;
    if (limit != 0 && room > limit - used) room = limit - used;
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
      return std::unexpected(error);
    }
    used += static_cast<std::size_t>(got);
    if (got == 0) break;
  }
  return bytes;
}

// A valid file (the usual case) is taken over as it is, so that no second copy is made.
std::string decoded(std::string bytes) {
  if (detail::valid_utf8(bytes)) return bytes;
  return text::lossy_utf8(bytes);
}

}  // namespace

std::expected<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile) {
  std::expected<std::string, int> bytes = read_bytes(path, 0);
  if (!bytes) return std::unexpected(ParseError::io(system_text(bytes.error())));
  const std::string text = decoded(std::move(*bytes));

  const std::expected<std::int32_t, std::string> offset_seconds = offset(profile);
  if (!offset_seconds) return std::unexpected(ParseError::message(offset_seconds.error()));

  std::expected<Readings, ParseError> readings = std::visit(
      [&](const auto& format) -> std::expected<Readings, ParseError> {
        if constexpr (std::is_same_v<std::decay_t<decltype(format)>, format::Csv>)
          return csv_mapped::parse(text, format.mapping, *offset_seconds);
        else
          return blv::parse(text, *offset_seconds);
      },
      profile.format);
  if (!readings) return std::unexpected(std::move(readings).error());

  Flight flight;
  flight.file_name = text::file_name_text(path);
  flight.device = profile.name;
  flight.measurements = std::move(readings->measurements);
  flight.warnings = std::move(readings->warnings);
  return flight;
}

std::optional<DeviceProfile> detect(const std::filesystem::path& path) {
  std::expected<std::string, int> bytes = read_bytes(path, detect_bytes);
  if (!bytes) return std::nullopt;
  // A character cut by the limit becomes U+FFFD, as any other broken sequence.
  if (!blv::looks_like(text::lossy_utf8(*bytes))) return std::nullopt;
  return DeviceProfile::blv_ch4_400();
}

}  // namespace olvix::devices
