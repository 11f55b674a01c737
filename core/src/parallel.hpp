// parallel.hpp: runs independent tasks of one call on a few threads (reading a survey's logs,
// building its flight views and their answer text).
#pragma once

#include <cstddef>
#include <functional>

namespace olvix::detail {

// The processors this process may run on (its affinity mask, so that `taskset` counts), at
// least 1.
std::size_t worker_count();

// Runs task(0) … task(count − 1), each exactly once, on at most `max_workers` threads, the
// calling one included, and returns when all are done. Results go wherever each task puts them
// by its index, so their order never depends on the threads. A thread that cannot be started
// leaves its share to the others. The first exception a task throws is thrown here once every
// task has finished.
void parallel_for(std::size_t count, std::size_t max_workers, const std::function<void(std::size_t)>& task);

// Asks the kernel to back a large buffer (tens of megabytes, about to be written once) with huge
// pages where it allows that on request: its first writes then take a few hundred page faults
// instead of tens of thousands, which cost more than writing the text. Only a hint: nothing
// changes when the kernel declines.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace olvix::detail
