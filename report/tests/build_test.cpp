#include "olvix/report/build.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "olvix/report/format.hpp"
#include "olvix/report/jpeg.hpp"
#include "support/fixtures.hpp"

namespace olvix::report::build {
namespace {

std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(OLVIX_TEST_DATA) + "/golden/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The goldens were checked line by line against the act's wording; on a mismatch the new text
// is left in /tmp for a look, never copied over the golden.
void expect_golden(const model::Document& doc, const std::string& name) {
  const std::string got = model::to_json(doc);
  const std::string want = read_golden(name);
  if (got != want) std::ofstream("/tmp/" + name + ".actual", std::ios::binary) << got;
  EXPECT_EQ(got, want) << name;
}

TEST(BuildGolden, EmptyAct) { expect_golden(build(fixtures::empty_act()), "empty_act.json"); }
TEST(BuildGolden, FullAct) { expect_golden(build(fixtures::full_act()), "full_act.json"); }
TEST(BuildGolden, CsvAct) { expect_golden(build(fixtures::csv_act()), "csv_act.json"); }

TEST(BuildGolden, RichActLoadsPhotosNearestFirstAndStopsAtTwo) {
  auto shelf = std::make_shared<fixtures::PhotoShelf>();
  expect_golden(build(fixtures::rich_act(shelf)), "rich_act.json");
  // The first card: the +5 s photo is missing, the +5.9 s one (5 whole seconds) goes left and
  // the -20 s one right; then the walk stops, so the +25 s photo is never asked for, nor the
  // 45 s one or the other flight's. The second card
  // (flight 1, 10:12) has no photo near its peak.
  const std::vector<std::string> want = {"DJI_20260305121005.JPG", "DJI_20260305121005_2.JPG",
                                         "DJI_20260305120940.JPG"};
  EXPECT_EQ(shelf->calls, want);
}

}  // namespace
}  // namespace olvix::report::build
