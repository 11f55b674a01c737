#include "olvix/report/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace olvix::report::build {
namespace {

std::expected<ReportOptions, std::string> from(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  if (!value) return std::unexpected(value.error());
  return read_options(*value);
}

TEST(ReportOptionsRead, EmptyFormsGiveTheDefaults) {
  for (std::string_view text : {"{}", "[]", R"({"unknown":1,"other":null})"}) {
    auto options = from(text);
    ASSERT_TRUE(options) << text << ": " << options.error();
    EXPECT_EQ(*options, ReportOptions{}) << text;
    EXPECT_EQ(options->max_cards, 10u);
    EXPECT_TRUE(options->cards);
    EXPECT_FALSE(options->date);
  }
}

TEST(ReportOptionsRead, ObjectForm) {
  auto options = from(R"({"number":" 12 ","place":"Москва","date":"2026-03-05",
      "requisites":{"organization":"ООО","approver_name":"Иванов"},"cards":false,"max_cards":0})");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->number, " 12 ");  // kept as received; the act trims
  EXPECT_EQ(options->place, "Москва");
  EXPECT_EQ(options->date, (datetime::Date{2026, 3, 5}));
  EXPECT_EQ(options->requisites.organization, "ООО");
  EXPECT_EQ(options->requisites.approver_name, "Иванов");
  EXPECT_FALSE(options->cards);
  EXPECT_EQ(options->max_cards, 0u);
}

TEST(ReportOptionsRead, ArrayForm) {
  auto three = from(R"(["12","Москва","2026-03-05"])");
  ASSERT_TRUE(three) << three.error();
  EXPECT_EQ(three->number, "12");
  EXPECT_EQ(three->place, "Москва");
  EXPECT_EQ(three->date, (datetime::Date{2026, 3, 5}));
  EXPECT_EQ(three->requisites, prefs::Requisites{});
  EXPECT_TRUE(three->cards);
  EXPECT_EQ(three->max_cards, 10u);

  auto six = from(R"(["1","",null,["ООО","отдел","","","Петров","инженер"],false,3])");
  ASSERT_TRUE(six) << six.error();
  EXPECT_FALSE(six->date);
  EXPECT_EQ(six->requisites.department, "отдел");
  EXPECT_EQ(six->requisites.executor_position, "инженер");
  EXPECT_FALSE(six->cards);
  EXPECT_EQ(six->max_cards, 3u);
}

TEST(ReportOptionsRead, Refusals) {
  const std::string_view refused[] = {
      "null", "12", R"("text")", "true",
      R"({"date":"2026-02-30"})", R"({"date":""})", R"({"date":"2026-3-5"})", R"({"date":"2026-03-05T00:00:00Z"})",
      R"({"date":" 2026-03-05"})", R"({"date":"２０２６-03-05"})", R"({"date":20260305})", R"({"date":"2025-02-29"})",
      R"({"max_cards":-1})", R"({"max_cards":2.5})", R"({"max_cards":2.0})", R"({"max_cards":1e1})",
      R"({"max_cards":"3"})", R"({"max_cards":null})", R"({"max_cards":18446744073709551616})",
      R"({"cards":null})", R"({"cards":1})", R"({"number":null})", R"({"number":12})", R"({"place":null})",
      R"({"requisites":null})", R"({"requisites":"x"})", R"({"requisites":{"contacts":null}})",
      R"({"requisites":["","","","","","","","",""]})",
      R"(["1","2",null,{},true,10,"seventh"])", R"([null])", R"(["",null,null,null,null,-1])",
  };
  for (auto text : refused) EXPECT_FALSE(from(text)) << text;
}

TEST(ReportOptionsRead, AcceptedEdges) {
  auto leap = from(R"({"date":"2024-02-29","max_cards":18446744073709551615})");
  ASSERT_TRUE(leap) << leap.error();
  EXPECT_EQ(leap->date, (datetime::Date{2024, 2, 29}));
  EXPECT_EQ(leap->max_cards, 18446744073709551615u);
  auto null_date = from(R"({"date":null})");
  ASSERT_TRUE(null_date);
  EXPECT_FALSE(null_date->date);
}

}  // namespace
}  // namespace olvix::report::build
