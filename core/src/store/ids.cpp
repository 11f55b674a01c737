#include "olvix/core/store/ids.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "store/texts.hpp"

namespace olvix::store {

std::atomic<std::uint32_t> COUNTER{0};

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

StoreError bad_id(std::string_view id) { return StoreError::invalid(fmt::format(fmt::runtime(texts::bad_id), id)); }

}  // namespace

std::string format_id(char prefix, const datetime::Instant& time, std::uint32_t count) {
  const datetime::NaiveDateTime t = datetime::to_naive(time, 0);
  // Inside a leap second the nanoseconds run past one second; the id stays 21 characters.
  const std::uint32_t millis = std::min<std::uint32_t>(t.nanos / 1'000'000, 999);
  const std::uint32_t second = std::min<std::uint32_t>(t.second, 60);
  return fmt::format("{}{:04}{:02}{:02}{:02}{:02}{:02}{:03}{:03}", prefix, t.date.year, t.date.month, t.date.day,
                     t.hour, t.minute, second, millis, count % 1000);
}

std::string new_id(char prefix, const IdSource& source) {
  const std::uint32_t count = source.counter->fetch_add(1, std::memory_order_relaxed);
  return format_id(prefix, source.now(), count);
}

Result<void> check_id(std::string_view id) {
  if (id.empty() || !std::ranges::all_of(id, [](char c) { return is_ascii_alnum(c) || c == '-'; }))
    return std::unexpected(bad_id(id));
  return {};
}

Result<void> check_route_id(std::string_view id) {
  if (!std::ranges::all_of(id, is_ascii_alnum)) return std::unexpected(bad_id(id));
  return {};
}

}  // namespace olvix::store
