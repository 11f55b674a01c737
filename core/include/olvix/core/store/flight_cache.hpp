// flight_cache.hpp: flights read from a survey's stored logs, kept in memory between analyses.
//
// The page asks for a survey's analysis when it opens and after every settings change, and the
// act builds on it; every analysis needs every flight, read and converted from its log. An
// unchanged log gives the same flight every time, so the flight is kept and lent to the next
// analysis instead of being read again. A flight is known by its stored file's identity (device,
// inode, size, modification and change times in nanoseconds, taken before and after it was
// read), its path and the profile snapshot it is read with (which holds the clock offset): a
// log that is written to, replaced or read with another profile is read again. A log that could
// not be read is never kept. The store's files are the truth; this only saves the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/store/error.hpp"
#include "olvix/core/store/records.hpp"

namespace olvix::store {

class Store;

// What says a file is the same file with the same bytes as before.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A stored log's key in the cache.
struct FlightKey {
  std::string path;
  FileIdentity identity;
  devices::DeviceProfile profile;
  friend bool operator==(const FlightKey&, const FlightKey&) = default;
};

// Flights by key, bounded by the bytes of their readings, least recently given back dropped
// first. Thread-safe: analyses run on worker threads. A flight is lent, not shared: `take`
// moves it out and `give` moves it back, so two analyses never hold the same one.
class FlightCache {
 public:
  // About a gigabyte of readings: a long survey day is a tenth of it.
  static constexpr std::size_t default_capacity_bytes = std::size_t{1} << 30;

  explicit FlightCache(std::size_t capacity_bytes = default_capacity_bytes) : capacity_(capacity_bytes) {}
  FlightCache(const FlightCache&) = delete;
  FlightCache& operator=(const FlightCache&) = delete;

  // The flight kept under exactly this key, moved out of the cache; none otherwise (a flight
  // of the same path under another identity or profile is dropped then).
  std::optional<devices::Flight> take(const FlightKey& key);
  // Keeps the flight, replacing one of the same path, and drops the least recently given back
  // while the cache holds more than its capacity. A flight larger than the capacity is not kept.
  void give(FlightKey key, devices::Flight flight);

  void clear();
  // A capacity of 0 keeps nothing. Shrinking drops flights at once.
  void set_capacity(std::size_t capacity_bytes);
  std::size_t bytes() const;
  std::size_t size() const;

  // What a flight costs the cache, by its readings' room and its texts.
  static std::size_t bytes_of(const devices::Flight& flight);

 private:
  struct Entry {
    FlightKey key;
    devices::Flight flight;
    std::size_t bytes = 0;
  };
  void trim();  // under the lock

  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently given back first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_path_;
  std::size_t bytes_ = 0;
  std::size_t capacity_;
};

// The one cache of the process, which the survey analysis uses.
FlightCache& flight_cache();

// A survey's flights lent from a cache: exactly what `Store::load_flights` gives (one flight
// per FlightFile, in order, an unreadable log an empty flight with its warning), with the logs
// not in the cache read in parallel. Gives the readable ones back to the cache when destroyed.
class LentFlights {
 public:
  LentFlights() = default;
  LentFlights(LentFlights&& other) noexcept;
  LentFlights& operator=(LentFlights&& other) noexcept;
  LentFlights(const LentFlights&) = delete;
  LentFlights& operator=(const LentFlights&) = delete;
  ~LentFlights();

  std::span<const devices::Flight> flights() const { return flights_; }

 private:
  friend Result<LentFlights> lend_flights(const Store& store, const Survey& survey, FlightCache& cache);
  void give_back() noexcept;

  FlightCache* cache_ = nullptr;
  std::vector<devices::Flight> flights_;
  std::vector<std::optional<FlightKey>> keys_;  // none: not to be kept
};

// Fails only on bad ids, or with `io` when memory runs out.
Result<LentFlights> lend_flights(const Store& store, const Survey& survey, FlightCache& cache = flight_cache());

}  // namespace olvix::store
