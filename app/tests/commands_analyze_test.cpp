// survey_analyze: the analysis of the data core answered unchanged, and the store's refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "olvix/core/analysis.hpp"
#include "support/commands_support.hpp"

namespace olvix::app {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::json_string;
using testing::write_file;

struct Analysed {
  CommandsFixture f;
  std::string site, survey;
  Analysed() { std::tie(site, survey) = f.make_survey(); }
  std::string ids() const { return R"({"objectId":)" + json_string(site) + R"(,"surveyId":)" + json_string(survey) + "}"; }
};

TEST(CommandsAnalyze, AnswersTheCoreAnalysisUnchanged) {
  Analysed a;
  write_file(a.f.dir / "a.csv", testing::blv_log("2024-05-17", 10, 60));
  ASSERT_TRUE(a.f.call("survey_import", R"({"request":{"object_id":)" + json_string(a.site) + R"(,"survey_id":)" +
                                            json_string(a.survey) + R"(,"files":[)" + json_string((a.f.dir / "a.csv").string()) + "]}}"));
  auto answer = a.f.call("survey_analyze", a.ids());
  ASSERT_TRUE(answer) << answer.error();
  const auto survey = a.f.state->store.survey(a.site, a.survey);
  ASSERT_TRUE(survey);
  const auto direct = analysis::analyze(a.f.state->store, *survey);
  ASSERT_TRUE(direct);
  EXPECT_EQ(*answer, analysis::to_json(*direct));
  const json::Value value = json::parse(*answer).value();
  EXPECT_EQ(value["flights"].size(), 1u);
  EXPECT_EQ(value["flights"][0]["points"].size(), 60u);
  EXPECT_FALSE(value["search"]["hotspots"].empty());
}

TEST(CommandsAnalyze, EmptyAndUnreadableSurveys) {
  Analysed a;
  const json::Value empty = a.f.ok("survey_analyze", a.ids());
  EXPECT_EQ(empty["flights"], json::Value::array());
  EXPECT_EQ(empty["search"]["hotspots"], json::Value::array());
  EXPECT_TRUE(empty["bounds"].is_null());

  write_file(a.f.dir / "a.csv", testing::blv_log("2024-05-17", 10, 10));
  ASSERT_TRUE(a.f.call("survey_import", R"({"request":{"object_id":)" + json_string(a.site) + R"(,"survey_id":)" +
                                            json_string(a.survey) + R"(,"files":[)" + json_string((a.f.dir / "a.csv").string()) + "]}}"));
  fs::remove_all(a.f.data_dir / "store/objects" / a.site / "surveys" / a.survey / "raw");
  const json::Value lost = a.f.ok("survey_analyze", a.ids());
  ASSERT_EQ(lost["flights"].size(), 1u);
  EXPECT_EQ(lost["flights"][0]["points"], json::Value::array());
  ASSERT_EQ(lost["flights"][0]["warnings"].size(), 1u);
  EXPECT_TRUE(lost["flights"][0]["warnings"][0].get<std::string>().starts_with("Файл не читается: "));
  EXPECT_TRUE(lost["bounds"].is_null());
}

TEST(CommandsAnalyze, Refusals) {
  Analysed a;
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {R"({"objectId":"a/b","surveyId":"s1"})", "Неверный идентификатор: a/b"},
      {R"({"objectId":"a b","surveyId":"s1"})", "Неверный идентификатор: a b"},
      {R"({"objectId":"o1","surveyId":"s1"})", "Обследование не найдено — возможно, его удалили."},
      {R"({"objectId":"o1"})", "invalid args `surveyId` for command `survey_analyze`: command survey_analyze missing required key surveyId"},
      {R"({"objectId":1,"surveyId":"s1"})", "invalid args `objectId` for command `survey_analyze`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    auto answer = a.f.call("survey_analyze", c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.args;
  }
  ASSERT_TRUE(a.f.call("survey_delete", a.ids()));
  auto gone = a.f.call("survey_analyze", a.ids());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Обследование не найдено — возможно, его удалили.");
}

}  // namespace
}  // namespace olvix::app
