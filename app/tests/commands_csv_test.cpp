// The column-mapping screen's commands: the preview's delimiter and rows, and the trial read
// through a probe profile.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "support/commands_support.hpp"

namespace olvix::app {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::parsed;
using testing::json_string;
using testing::write_file;

TEST(CommandsCsvPreview, Table) {
  CommandsFixture f;
  std::string forty;
  for (int line = 1; line <= 40; ++line) forty += fmt::format("{};{}\n\n  \r\n", line, line * 2);
  std::string twelve = "[";
  for (int line = 1; line <= 12; ++line) twelve += fmt::format(R"({}["{}","{}"])", line > 1 ? "," : "", line, line * 2);
  twelve += "]";
  struct Case {
    std::string what;
    std::string file;
    std::string answer;
  };
  const Case cases[] = {
      {"semicolons", "a;b;c\n1;2;3\n4;5;6\n", R"({"delimiter":";","rows":[["a","b","c"],["1","2","3"],["4","5","6"]]})"},
      {"comma wins a tie", "a,b;c\nx,y;z\n", R"({"delimiter":",","rows":[["a","b;c"],["x","y;z"]]})"},
      {"more fields win", "a,b;c;d\nx,y;z;w\n", R"({"delimiter":";","rows":[["a,b","c","d"],["x,y","z","w"]]})"},
      {"comma when none qualifies", "a,b\nc,d,e\n", R"({"delimiter":",","rows":[["a","b"],["c","d","e"]]})"},
      {"first 12 non-blank lines", forty, R"({"delimiter":";","rows":)" + twelve + "}"},
      {"quotes get no special treatment", "\"a;b\";c\n1;2;3\n", R"({"delimiter":";","rows":[["\"a","b\"","c"],["1","2","3"]]})"},
      {"tab at the start", "\ta\tb\nx\ty\tz\n", R"({"delimiter":"\t","rows":[["","a","b"],["x","y","z"]]})"},
      {"CR LF and trimmed cells", "a | b\r\n c |d\r\n", R"({"delimiter":"|","rows":[["a","b"],["c","d"]]})"},
      {"empty file", "", R"({"delimiter":",","rows":[]})"},
      {"blank lines only", "\n  \n\t\n", R"({"delimiter":",","rows":[]})"},
      {"invalid UTF-8 replaced", "a;\xFF\n", R"({"delimiter":";","rows":[["a","�"]]})"},
  };
  for (const Case& c : cases) {
    write_file(f.dir / "log.txt", c.file);
    auto answer = f.call("csv_preview", R"({"path":)" + json_string((f.dir / "log.txt").string()) + "}");
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ(parsed(*answer), parsed(c.answer)) << c.what;
    EXPECT_TRUE(answer->starts_with(R"({"delimiter":)")) << c.what;
  }
}

TEST(CommandsCsvPreview, UnreadableFile) {
  CommandsFixture f;
  fs::create_directories(f.dir / "folder.csv");
  for (const fs::path& path : {f.dir / "none.csv", f.dir / "folder.csv"}) {
    auto answer = f.call("csv_preview", R"({"path":)" + json_string(path.string()) + "}");
    ASSERT_FALSE(answer) << path;
    EXPECT_TRUE(answer.error().starts_with("Файл не читается: ")) << answer.error();
    EXPECT_NE(answer.error().find("(код ошибки "), std::string::npos) << answer.error();
  }
}

constexpr std::string_view mapping =
    R"({"delimiter":";","skip_rows":1,"time":0,"time_format":"%Y-%m-%d %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"PpmM",)"
    R"("height":null,"signal":null,"range":null,"satellites":null,"scanning":null})";

std::string mapped_log(int rows) {
  std::string out = "time;lat;lon;ppm\n";
  for (int row = 0; row < rows; ++row)
    out += fmt::format("2024-05-17 10:{:02}:{:02};55.{:04};37.{:04};{}\n", row / 60, row % 60, 7500 + row, 6100 + row, row);
  return out;
}

struct Trial {
  CommandsFixture f;
  fs::path log = f.dir / "log.csv";
  Answer run(std::string_view offset, std::string_view map = mapping) {
    return f.call("csv_try_mapping", R"({"path":)" + json_string(log.string()) + R"(,"mapping":)" + std::string(map) +
                                         R"(,"utcOffsetMinutes":)" + std::string(offset) + "}");
  }
};

TEST(CommandsCsvTryMapping, CountsAndFirstFive) {
  Trial t;
  write_file(t.log, mapped_log(3));
  auto three = t.run("180");
  ASSERT_TRUE(three) << three.error();
  const json::Value answer = parsed(*three);
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], 3);
  ASSERT_EQ(answer[1].size(), 3u);
  EXPECT_EQ(answer[1][0]["time"], "2024-05-17T07:00:00Z");  // 10:00 at UTC+3
  EXPECT_EQ(answer[1][2]["lat"], 55.7502);
  EXPECT_EQ(answer[2], json::Value::array());

  write_file(t.log, mapped_log(200) + "broken;row\n");
  const json::Value many = parsed(t.run("0").value());
  EXPECT_EQ(many[0], 200);
  ASSERT_EQ(many[1].size(), 5u);
  EXPECT_EQ(many[1][4]["value"], 4.0);
  ASSERT_EQ(many[2].size(), 1u);  // the dropped row, summarised
}

TEST(CommandsCsvTryMapping, QuotedCellIsReadWhole) {
  Trial t;
  write_file(t.log, "h;h;h;h;h;h\n\"2024-05-17 10:00:00\";\"55.75\";37.61;15;\"x;y\"\n");
  const std::string semicolon_mapping = std::string(mapping);
  auto answer = t.run("0", semicolon_mapping);
  ASSERT_TRUE(answer) << answer.error();
  // The preview of the same file splits the quoted cell at its delimiter.
  const json::Value preview = t.f.ok("csv_preview", R"({"path":)" + json_string(t.log.string()) + "}");
  EXPECT_EQ(preview["rows"][1].size(), 6u);
  EXPECT_EQ(parsed(*answer)[0], 1);
}

TEST(CommandsCsvTryMapping, OffsetsAndRefusals) {
  Trial t;
  write_file(t.log, mapped_log(3));
  EXPECT_TRUE(t.run("1439"));
  EXPECT_TRUE(t.run("-1439"));
  struct Case {
    std::string offset;
    std::string error;
  };
  const std::string prefix = "invalid args `utcOffsetMinutes` for command `csv_try_mapping`: ";
  const Case cases[] = {
      {"1440", "Неверный часовой пояс прибора: 1440 мин."},
      {"-1440", "Неверный часовой пояс прибора: -1440 мин."},
      {"2.5", prefix},
      {"3000000000", prefix},
      {"\"180\"", prefix},
  };
  for (const Case& c : cases) {
    auto answer = t.run(c.offset);
    ASSERT_FALSE(answer) << c.offset;
    EXPECT_TRUE(answer.error().starts_with(c.error)) << c.offset << ": " << answer.error();
  }
  auto bad_mapping = t.run("0", R"({"delimiter":";"})");
  ASSERT_FALSE(bad_mapping);
  EXPECT_TRUE(bad_mapping.error().starts_with("invalid args `mapping` for command `csv_try_mapping`: ")) << bad_mapping.error();

  write_file(t.log, "h\nnot;a;reading;x\n");
  auto none = t.run("0");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("По этому сопоставлению не прочиталось ни одного измерения.")) << none.error();

  t.log = t.f.dir / "none.csv";
  auto missing = t.run("0");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Не удалось прочитать файл: ")) << missing.error();
}

}  // namespace
}  // namespace olvix::app
