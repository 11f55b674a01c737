#include "support/memory_limit.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

namespace olvix::maps::testing {

namespace {

// A "VmSize:" or "VmHWM:" line of /proc/self/status, in bytes; 0 when missing.
std::size_t status_bytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t key_size = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, key_size, key) == 0) return std::stoull(line.substr(key_size)) * 1024;
  return 0;
}

// Sets the peak resident size back to the present one, so VmHWM counts from here.
void reset_peak() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, "5", 1);
  ::close(fd);
}

}  // namespace

std::optional<LimitedRun> run_with_address_limit(std::size_t extra_bytes, const std::function<int()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::size_t start_vm = status_bytes("VmSize:");
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = start_vm + extra_bytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(254);
    reset_peak();
    const std::size_t start_rss = status_bytes("VmHWM:");
    int status = 255;
    try {
      status = body();
    } catch (...) {
      // Reported as an abort, as an uncaught exception would end the program.
      std::abort();
    }
    const std::size_t peak = status_bytes("VmHWM:");
    const std::size_t grown = peak > start_rss ? peak - start_rss : 0;
    (void)!::write(pipe_fds[1], &grown, sizeof grown);
    ::_exit(status & 0xFF);
  }
  ::close(pipe_fds[1]);
  LimitedRun run;
  std::size_t grown = 0;
  if (::read(pipe_fds[0], &grown, sizeof grown) == static_cast<ssize_t>(sizeof grown)) run.peak_rss = grown;
  ::close(pipe_fds[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  run.exited = WIFEXITED(wait_status);
  if (run.exited) run.status = WEXITSTATUS(wait_status);
  return run;
}

}  // namespace olvix::maps::testing
