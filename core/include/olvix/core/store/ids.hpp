// ids.hpp: the ids of sites, surveys and routes: how new ones are made and which are accepted.
//
// A new id is the prefix ("o" site, "s" survey, "t" route), the UTC time to the millisecond
// as 17 digits (%Y%m%d%H%M%S and milliseconds cut off, not rounded) and the id counter modulo
// 1000 as three digits: o20240517083005042007. Ids from outside are checked before any file
// is touched, because they become folder and file names.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "olvix/core/datetime.hpp"
#include "olvix/core/store/error.hpp"

namespace olvix::store {

// The process-wide id counter: 0 at start, never stored, one read-and-add per new id of any
// kind, so ids made on different threads in the same millisecond never share a value.
extern std::atomic<std::uint32_t> COUNTER;

// Where new ids take their time and counter from; tests replace both.
struct IdSource {
  datetime::Instant (*now)() = &datetime::now;
  std::atomic<std::uint32_t>* counter = &COUNTER;
};

// The id for `prefix` at `time` with the counter value `count` (taken modulo 1000).
std::string format_id(char prefix, const datetime::Instant& time, std::uint32_t count);
// A new id from the source's clock and counter.
std::string new_id(char prefix, const IdSource& source = {});

// Site and survey ids: not empty, only ASCII letters, ASCII digits and "-".
// Refusal: `invalid` "Неверный идентификатор: {}" with the id as passed.
Result<void> check_id(std::string_view id);
// Route ids: only ASCII letters and digits; the empty id passes (it names "tracks/.json",
// which is never written). Refusal as for `check_id`.
Result<void> check_route_id(std::string_view id);

}  // namespace olvix::store
