#include "olvix/core/store/flight_cache.hpp"

#include <utility>

namespace olvix::store {

std::size_t FlightCache::bytes_of(const devices::Flight& flight) {
  std::size_t bytes = sizeof(devices::Flight) + flight.measurements.capacity() * sizeof(measurement::Measurement) +
                      flight.file_name.capacity() + flight.device.capacity();
  for (const std::string& warning : flight.warnings) bytes += sizeof(std::string) + warning.capacity();
  return bytes;
}

std::optional<devices::Flight> FlightCache::take(const FlightKey& key) {
  const std::lock_guard lock(mutex_);
  auto found = by_path_.find(key.path);
  if (found == by_path_.end()) return std::nullopt;
  auto entry = found->second;
  by_path_.erase(found);
  bytes_ -= entry->bytes;
  std::optional<devices::Flight> out;
  // Another identity means the file changed (or was replaced) since it was read; another profile
  // reads it differently. Either way the kept flight is stale.
  if (entry->key == key) out = std::move(entry->flight);
  entries_.erase(entry);
  return out;
}

void FlightCache::give(FlightKey key, devices::Flight flight) {
  const std::size_t bytes = bytes_of(flight) + sizeof(Entry) + key.path.capacity();
  const std::lock_guard lock(mutex_);
  if (auto found = by_path_.find(key.path); found != by_path_.end()) {
    bytes_ -= found->second->bytes;
    entries_.erase(found->second);
    by_path_.erase(found);
  }
  if (bytes > capacity_) return;
  entries_.push_front(Entry{std::move(key), std::move(flight), bytes});
  try {
    by_path_.emplace(entries_.front().key.path, entries_.begin());
  } catch (...) {
    entries_.pop_front();
    throw;
  }
  bytes_ += bytes;
  trim();
}

void FlightCache::trim() {
  while (bytes_ > capacity_ && !entries_.empty()) {
    Entry& oldest = entries_.back();
    bytes_ -= oldest.bytes;
    by_path_.erase(oldest.key.path);
    entries_.pop_back();
  }
}

void FlightCache::clear() {
  const std::lock_guard lock(mutex_);
  by_path_.clear();
  entries_.clear();
  bytes_ = 0;
}

void FlightCache::set_capacity(std::size_t capacity_bytes) {
  const std::lock_guard lock(mutex_);
  capacity_ = capacity_bytes;
  trim();
}

std::size_t FlightCache::bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t FlightCache::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

FlightCache& flight_cache() {
  static FlightCache cache;
  return cache;
}

LentFlights::LentFlights(LentFlights&& other) noexcept
    : cache_(std::exchange(other.cache_, nullptr)), flights_(std::move(other.flights_)), keys_(std::move(other.keys_)) {}

LentFlights& LentFlights::operator=(LentFlights&& other) noexcept {
  if (this != &other) {
    give_back();
    cache_ = std::exchange(other.cache_, nullptr);
    flights_ = std::move(other.flights_);
    keys_ = std::move(other.keys_);
  }
  return *this;
}

LentFlights::~LentFlights() { give_back(); }

void LentFlights::give_back() noexcept {
  if (!cache_) return;
  for (std::size_t index = 0; index < flights_.size() && index < keys_.size(); ++index) {
    if (!keys_[index]) continue;
    // Memory running out only means this flight is read again next time.
    try {
      cache_->give(std::move(*keys_[index]), std::move(flights_[index]));
    } catch (...) {
    }
  }
  cache_ = nullptr;
  flights_.clear();
  keys_.clear();
}

}  // namespace olvix::store
