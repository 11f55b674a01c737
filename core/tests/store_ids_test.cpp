// Ids of sites, surveys and routes: their text, the counter, and the rules for ids from outside.
#include "olvix/core/store/ids.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>

namespace olvix::store {
namespace {

// Days since the epoch times 86,400 plus the seconds of the day give the whole seconds;
// nanoseconds stay apart. 8 * 3600 + 30 * 60 + 5 is 30,605, or 08:30:05.
datetime::Instant at(datetime::Date date, std::int64_t seconds_of_day, std::uint32_t nanos) {
  return {datetime::days_from_civil(date) * 86'400 + seconds_of_day, nanos};
}

struct FormatCase {
  char prefix;
  datetime::Instant time;
  std::uint32_t count;
  std::string_view want;
};

// An id is one prefix character, 14 digits of date and time, 3 of milliseconds and 3 of the count
// modulo 1000: 1 + 14 + 3 + 3 = 21. So 1007 is written 007, and 4,294,967,295 is written 295.
TEST(StoreIds, FormatMatchesTable) {
  const FormatCase cases[] = {
      {'s', at({2024, 5, 17}, 8 * 3600 + 30 * 60 + 5, 42'000'000), 1007, "s20240517083005042007"},
      // Milliseconds are cut off, never rounded up into the next second.
      {'o', at({2024, 5, 17}, 8 * 3600 + 30 * 60 + 5, 999'999'999), 0, "o20240517083005999000"},
      {'t', at({1999, 12, 31}, 23 * 3600 + 59 * 60 + 59, 1'000'000), 999, "t19991231235959001999"},
      {'o', at({2030, 1, 2}, 0, 0), 4'294'967'295u, "o20300102000000000295"},
  };
  for (const auto& c : cases) {
    const std::string id = format_id(c.prefix, c.time, c.count);
    EXPECT_EQ(id, c.want);
    EXPECT_EQ(id.size(), 21u);
    EXPECT_TRUE(check_id(id)) << id;
    EXPECT_TRUE(check_route_id(id)) << id;
  }
}

// fake_now takes no arguments, so the time it gives is held here, where a test can set it.
std::atomic<std::int64_t> fake_seconds{0};
datetime::Instant fake_now() { return {fake_seconds.load(), 42'000'000}; }

// The clock stands still, so only the count tells the two ids apart: 1007 gives 007, 1008 gives
// 008, and 1009 is left for the next caller.
TEST(StoreIds, NewIdTakesTheCounterBeforeIncrementing) {
  std::atomic<std::uint32_t> counter{1007};
  fake_seconds = at({2024, 5, 17}, 8 * 3600 + 30 * 60 + 5, 0).seconds;
  const IdSource source{&fake_now, &counter};
  EXPECT_EQ(new_id('s', source), "s20240517083005042007");
  EXPECT_EQ(new_id('o', source), "o20240517083005042008");
  EXPECT_EQ(counter.load(), 1009u);
}

TEST(StoreIds, ProcessCounterIsSharedByEveryKind) {
  const std::uint32_t before = COUNTER.load();
  const std::string a = new_id('o');
  const std::string b = new_id('t');
  EXPECT_EQ(COUNTER.load(), before + 2);
  // Offset 18 skips the prefix, date, time and milliseconds (1 + 8 + 6 + 3), leaving the count
  // digits. The real clock runs here, so nothing before them can be compared.
  EXPECT_EQ(a.substr(18), format_id('o', {}, before).substr(18));
  EXPECT_NE(a.substr(18), b.substr(18));
}

struct RuleCase {
  std::string_view id;
  bool site_ok;
  bool route_ok;
};

// The route rule is not simply a stricter site rule: it refuses "t-1", which a site may have, yet
// accepts the empty id, which a site may not.
TEST(StoreIds, RulesMatchTable) {
  const RuleCase cases[] = {
      {"o20240517083005042007", true, true},
      {"site-1", true, false},
      {"t-1", true, false},
      {"", false, true},  // the empty route id names tracks/.json, which is never written
      {"o1.2", false, false},
      {"../x", false, false},
      {"a/b", false, false},
      {"объект", false, false},
      {"a b", false, false},
      {std::string_view("a\0b", 3), false, false},
  };
  for (const auto& c : cases) {
    auto site = check_id(c.id);
    EXPECT_EQ(site.has_value(), c.site_ok) << "site id: " << c.id;
    if (!site) {
      EXPECT_EQ(site.error().kind, StoreError::Kind::invalid);
      EXPECT_EQ(site.error().text, "Неверный идентификатор: " + std::string(c.id));
    }
    auto route = check_route_id(c.id);
    EXPECT_EQ(route.has_value(), c.route_ok) << "route id: " << c.id;
    if (!route) {
      EXPECT_EQ(route.error().text, "Неверный идентификатор: " + std::string(c.id));
    }
  }
}

}  // namespace
}  // namespace olvix::store
