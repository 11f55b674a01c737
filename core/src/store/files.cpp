#include "olvix/core/store/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>
#include <vector>

namespace olvix::store {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Owns one descriptor; -1 is empty.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the error close gives (NFS reports write errors only there).
  std::error_code close() {
    if (fd_ < 0) return {};
    int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code fsync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::expected<UniqueFd, std::error_code> open_folder(const fs::path& folder) {
  const fs::path& where = folder.empty() ? fs::path(".") : folder;
  UniqueFd fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

// A rename or a new entry is on the disk only once the folder holding it is flushed.
std::error_code fsync_folder(const fs::path& folder) {
  auto fd = open_folder(folder);
  if (!fd) return fd.error();
  if (auto ec = fsync_fd(fd->get())) return ec;
  return fd->close();
}

// Waits for the exclusive advisory lock on an open folder; it lasts until the descriptor is
// closed. Every descriptor has a lock of its own, so two threads of one process exclude each
// other just as two processes do.
std::error_code lock_exclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

// Creates the missing folders of `folder` and flushes the parent of each one created, so that
// a freshly made site or survey folder survives a power failure together with its file.
std::error_code create_folders(const fs::path& folder) {
  if (folder.empty()) return {};
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p, ec)) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  if (missing.empty()) return {};
  fs::create_directories(folder, ec);
  if (ec) return ec;
  for (const auto& created : missing) {
    if (auto sync_ec = fsync_folder(created.parent_path())) return sync_ec;
  }
  return {};
}

// Creates `path` as a new regular file. O_EXCL refuses any entry already there, a dangling
// symbolic link included, so nothing planted at the name is ever written through.
std::expected<UniqueFd, std::error_code> create_new(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

}  // namespace

fs::path temp_path(const fs::path& path) {
  // The extension gives way to "json.tmp"; every file written here ends in ".json", so that is
  // the whole name with ".tmp" appended (survey.json.tmp).
  fs::path temp = path;
  temp.replace_extension("json.tmp");
  return temp;
}

std::expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  if (auto ec = create_folders(folder)) return std::unexpected(ec);

  // Two writers of one file share its temporary name: without the lock one would unlink and
  // recreate it while the other still writes, and the other's rename would then install a
  // half-written file. The folder is locked rather than a file of its own, so that no new name
  // appears beside the records; the lock is held from the temporary file's creation until the
  // rename is on the disk, and a second process saving the same survey waits for it.
  auto folder_fd = open_folder(folder);
  if (!folder_fd) return std::unexpected(folder_fd.error());
  if (auto ec = lock_exclusive(folder_fd->get())) return std::unexpected(ec);

  // A temporary file left by a failed write is reused by name, but never opened as it stands:
  // it could be a link planted there, and truncating through it would write elsewhere.
  const fs::path temp = temp_path(path);
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  auto fd = create_new(temp);
  if (!fd) return std::unexpected(fd.error());
  if (auto ec = write_all(fd->get(), bytes)) return std::unexpected(ec);
  // Without this flush, a power failure after the rename can leave an empty target: the
  // rename may reach the disk before the data does.
  if (auto ec = fsync_fd(fd->get())) return std::unexpected(ec);
  if (auto ec = fd->close()) return std::unexpected(ec);
  if (::rename(temp.c_str(), path.c_str()) != 0) return std::unexpected(last_error());
  if (auto ec = fsync_fd(folder_fd->get())) return std::unexpected(ec);
  if (auto ec = folder_fd->close()) return std::unexpected(ec);
  return {};
}

// O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer forever; it
// changes nothing for the regular files that are all we accept.
constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

std::expected<void, std::error_code> copy_new_file(const fs::path& from, const fs::path& to) {
  UniqueFd in(::open(from.c_str(), read_flags));
  if (!in) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

  auto out = create_new(to);
  if (!out) return std::unexpected(out.error());
  auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
    out->close();
    ::unlink(to.c_str());
    return std::unexpected(ec);
  };
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    if (n == 0) break;
    if (auto ec = write_all(out->get(), {buffer.data(), static_cast<std::size_t>(n)})) return fail(ec);
  }
  // Starts the write-back now without waiting for it. The later fsync then finds the data
  // under way or done, and on ext4 the blocks of every copy started so far are allocated in
  // the running journal transaction, so the first fsync of a batch commits them all and the
  // others only wait for their data. A failure here is no failure of the copy: the fsync
  // that follows reports any write error.
  (void)::sync_file_range(out->get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (auto ec = out->close()) {
    ::unlink(to.c_str());
    return std::unexpected(ec);
  }
  return {};
}

std::expected<void, std::error_code> flush_files(const fs::path& folder, std::span<const std::string> names) {
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::unexpected(last_error());
    if (auto ec = fsync_fd(fd.get())) return std::unexpected(ec);
    if (auto ec = fd.close()) return std::unexpected(ec);
  }
  if (auto ec = fsync_folder(folder)) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> copy_file_durable(const fs::path& from, const fs::path& to) {
  if (auto copied = copy_new_file(from, to); !copied) return copied;
  const std::string name = to.filename().string();
  return flush_files(to.parent_path(), std::span(&name, 1));
}

}  // namespace olvix::store
