// worker_pool.hpp: the elastic pool the long commands run on.
//
// A task never waits for a free worker: when every worker is busy a new one starts, and a
// worker idle for a while ends. Workers are detached; the process ends with _exit, so none of
// them outlives a static destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace olvix::app {

class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(30)) : idle_limit_(idle_limit) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Never destroyed while workers run: the pool lives until the process ends (tests keep it
  // alive until their tasks are done and `wait_idle` returned).
  ~WorkerPool();

  // False only when no thread could be started; the task is then not run.
  bool post(std::function<void()> task);

  // Blocks until no task is queued or running (tests, benchmarks).
  void wait_idle();
  std::size_t workers() const;

 private:
  void work();

  std::chrono::milliseconds idle_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::size_t workers_ = 0;
  std::size_t waiting_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace olvix::app
