// memory_limit.hpp: runs a piece of a test in a child process under an address-space limit.
//
// The child may grow its address space by `extra_bytes` beyond what it has at the fork
// (RLIMIT_AS), so an allocation past that throws std::bad_alloc there instead of taking the
// machine's memory; an exception that nobody catches ends the child, not the test run.
// AddressSanitizer reserves terabytes of shadow memory, so under it no limit can be set.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace olvix::maps::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_limit_works = false;
#else
inline constexpr bool address_limit_works = true;
#endif

struct LimitedRun {
  bool exited = false;       // ended by returning from `body` (not by a signal or an abort)
  int status = -1;           // what `body` returned, when it did
  std::size_t peak_rss = 0;  // the child's peak resident memory (VmHWM) above its start, bytes
};

// Forks, limits the child and calls `body` there; its result (0 to 255) is the child's exit
// status. Nullopt when no child could be made.
std::optional<LimitedRun> run_with_address_limit(std::size_t extra_bytes, const std::function<int()>& body);

}  // namespace olvix::maps::testing
