#include "olvix/app/worker_pool.hpp"

#include <system_error>
#include <thread>

namespace olvix::app {

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  // Workers hold `this`: wait until each has left work().
  idle_.wait(lock, [this] { return workers_ == 0; });
}

bool WorkerPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  tasks_.push_back(std::move(task));
  if (waiting_ >= tasks_.size()) {
    wake_.notify_one();
    return true;
  }
  ++workers_;
  lock.unlock();
  try {
    std::thread(&WorkerPool::work, this).detach();
  } catch (const std::system_error&) {
    lock.lock();
    --workers_;
    // Someone else may still pick the task up; if nobody can, drop it and say so.
    if (workers_ == 0) {
      tasks_.pop_back();
      idle_.notify_all();
      return false;
    }
  }
  return true;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (tasks_.empty()) {
      if (stopping_) break;
      ++waiting_;
      bool woke = wake_.wait_for(lock, idle_limit_, [this] { return !tasks_.empty() || stopping_; });
      --waiting_;
      if (!woke) break;
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    --running_;
    if (running_ == 0 && tasks_.empty()) idle_.notify_all();
  }
  --workers_;
  idle_.notify_all();
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && tasks_.empty(); });
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

}  // namespace olvix::app
