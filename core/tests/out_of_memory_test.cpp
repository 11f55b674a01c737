// Memory running out inside a reader, the store, the import or the analysis is that
// operation's error, never an exception that ends the process.
//
// This test program replaces the global operator new (every form but the aligned ones, which
// nothing here uses, so that each allocation and its release meet the same pair) so that a test can make every allocation
// above a size fail, as it would on a machine whose memory is exhausted by a huge file, while
// the small allocations of the test itself still succeed.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "olvix/core/analysis.hpp"
#include "olvix/core/devices/read.hpp"
#include "olvix/core/import.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/store/store.hpp"
#include "olvix/core/tracks/read.hpp"
#include "support/temp_dir.hpp"

namespace {

// Allocations larger than this fail with std::bad_alloc, on every thread (logs are read on a
// pool); the default lets every one through.
std::atomic<std::size_t> fail_above{static_cast<std::size_t>(-1)};

}  // namespace

// GCC sees the free() of our own operator delete inlined into the allocator's code beside the
// operator new it replaced, and takes the pair for a mismatch: it is the replacement's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (size > fail_above.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size > fail_above.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace olvix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t limit = 1 << 20;
const std::string no_memory = std::system_category().message(ENOMEM);

// Makes allocations above `limit` fail while it lives.
struct ScarceMemory {
  ScarceMemory() { fail_above = limit; }
  ~ScarceMemory() { fail_above = static_cast<std::size_t>(-1); }
  ScarceMemory(const ScarceMemory&) = delete;
  ScarceMemory& operator=(const ScarceMemory&) = delete;
};

constexpr std::string_view blv_header = "num,time,longitude,latitude,height,data,light\n";

// A BLV log of about `bytes` bytes: reading it needs one buffer larger than `limit`.
std::string blv_log(std::size_t bytes) {
  std::string text(blv_header);
  for (int row = 0; text.size() < bytes; ++row)
    text += std::to_string(row + 1) + ",24-05-01 10:00:" + std::to_string(10 + row % 50) + ",37.5,55.5,40,100,5\n";
  return text;
}

datetime::Instant fixed_now() { return {1714600000, 0}; }

TEST(OutOfMemory, ReadFlightGivesTheReadersIoError) {
  const TempDir dir;
  write_file(dir / "big.csv", blv_log(4 * limit));
  const ScarceMemory scarce;
  const auto got = devices::read_flight(dir / "big.csv", devices::DeviceProfile::blv_ch4_400());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, devices::ParseError::Kind::io);
  EXPECT_EQ(got.error().text, "Не удалось прочитать файл: " + no_memory);
}

TEST(OutOfMemory, OneHugeLogFailsOnlyItsOwnFlightInTheAnalysis) {
  const TempDir dir;
  auto store = *store::Store::open(dir / "store", {&fixed_now});
  const auto site = *store.create_object("Газопровод");
  auto survey = *store.create_survey(site.id, {2024, 5, 1}, "", {});
  write_file(dir / "card" / "small.csv", blv_log(200));
  write_file(dir / "card" / "big.csv", blv_log(4 * limit));
  ASSERT_TRUE(store.add_flight(survey, dir / "card" / "small.csv", devices::DeviceProfile::blv_ch4_400()));
  ASSERT_TRUE(store.add_flight(survey, dir / "card" / "big.csv", devices::DeviceProfile::blv_ch4_400()));

  const ScarceMemory scarce;
  const auto flights = store.load_flights(survey);
  ASSERT_TRUE(flights.has_value()) << flights.error().text;
  ASSERT_EQ(flights->size(), 2u);
  std::size_t unreadable = 0;
  for (const auto& flight : *flights) {
    if (flight.measurements.empty()) {
      ++unreadable;
      EXPECT_EQ(flight.warnings, std::vector<std::string>{"Файл не читается: Не удалось прочитать файл: " + no_memory});
    }
  }
  EXPECT_EQ(unreadable, 1u);
  const auto analysis = analysis::analyze(store, survey);
  ASSERT_TRUE(analysis.has_value()) << analysis.error().text;
  EXPECT_EQ(analysis->flights.size(), 2u);
}

TEST(OutOfMemory, ImportReportsTheLogAndGoesOn) {
  const TempDir dir;
  auto store = *store::Store::open(dir / "store", {&fixed_now});
  const auto site = *store.create_object("Газопровод");
  auto survey = *store.create_survey(site.id, {2024, 5, 1}, "", {});
  write_file(dir / "card" / "big.csv", blv_log(4 * limit));
  write_file(dir / "card" / "small.csv", blv_log(200));
  const fs::path logs[] = {dir / "card" / "big.csv", dir / "card" / "small.csv"};
  const ScarceMemory scarce;
  const auto report = import::import(store, survey, logs, {}, std::nullopt, {});
  ASSERT_TRUE(report.has_value()) << report.error().text;
  EXPECT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->flights.size(), 1u);
}

TEST(OutOfMemory, StoreFilesGiveTheStoresIoError) {
  const TempDir dir;
  auto store = *store::Store::open(dir / "store", {&fixed_now});
  const auto site = *store.create_object("Газопровод");
  auto survey = *store.create_survey(site.id, {2024, 5, 1}, std::string(4 * limit, 'x'), {});
  tracks::Track route;
  route.name = "pipe";
  route.lines.emplace_back(4 * limit / 16, tracks::Position{37.5, 55.5});
  ASSERT_TRUE(store.add_track(site.id, route));

  const ScarceMemory scarce;
  const std::string want = store::StoreError::out_of_memory().text;
  EXPECT_NE(want.find(no_memory), std::string::npos) << want;
  const auto read = store.survey(site.id, survey.id);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, store::StoreError::Kind::io);
  EXPECT_EQ(read.error().text, want);
  const auto routes = store.tracks(site.id);
  ASSERT_FALSE(routes.has_value());
  EXPECT_EQ(routes.error().text, want);
  const auto saved = store.save_survey(survey);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, want);
}

TEST(OutOfMemory, RouteFilesGiveTheRouteReadersIoError) {
  const TempDir dir;
  std::string kml = "<kml><LineString><coordinates>";
  while (kml.size() < 4 * limit) kml += "37.512345,55.712345,0 ";
  kml += "</coordinates></LineString></kml>";
  write_file(dir / "route.kml", kml);
  const ScarceMemory scarce;
  const auto got = tracks::read_route(dir / "route.kml", {tracks::crs_choice::Auto{}, false});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, tracks::TrackError::Kind::io);
  EXPECT_EQ(got.error().text, "Файл не читается: " + no_memory);
}

TEST(OutOfMemory, JsonParseSaysSoInsteadOfCallingTheTextBroken) {
  std::string text = "[";
  for (int k = 0; k < 200'000; ++k) text += "1,";
  text += "1]";
  const ScarceMemory scarce;
  const auto got = json::parse(text);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), json::out_of_memory);
}

}  // namespace
}  // namespace olvix
