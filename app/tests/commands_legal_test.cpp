// The agreement and the notices: the acceptance bound to the text's hash, the strict record
// reader, the record's exact layout, and the stand-in texts for missing resource files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "olvix/app/commands/legal.hpp"
#include "olvix/app/commands/version.hpp"
#include "support/commands_support.hpp"

namespace olvix::app::commands::legal {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::parsed;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string missing_text(std::string_view name) {
  return "Файл «" + std::string(name) + "» не найден в поставке. Это ошибка сборки — сообщите в поддержку.";
}

TEST(CommandsLegal, TextHashIsLowerCaseSha256) {
  EXPECT_EQ(text_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(text_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CommandsLegal, AcceptOnceThenAccepted) {
  CommandsFixture f;
  const std::string eula = read_file(*f.context.resource_dir / "EULA-ru.txt");
  ASSERT_FALSE(eula.empty());
  ASSERT_EQ(read_resource(f.context.resource_dir, eula_file), eula);

  const json::Value before = f.ok("eula_state", "{}");
  EXPECT_EQ(before, parsed(R"({"accepted":false,"text":)" + testing::json_string(eula) + "}"));
  auto answer = f.call("eula_state", "{}");
  EXPECT_TRUE(answer->starts_with(R"({"accepted":false,"text":)"));

  auto accepted = f.call("eula_accept", "{}");
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(*accepted, "null");
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], true);

  // Three keys in order, two-space indent, no final line break.
  const std::string record = read_file(f.data_dir / "eula-accepted.json");
  const std::regex layout(
      "\\{\n  \"text_hash\": \"" + text_hash(eula) +
      "\",\n  \"accepted_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?\\+00:00\",\n"
      "  \"app_version\": \"" + std::string(app_version) + "\"\n\\}");
  EXPECT_TRUE(std::regex_match(record, layout)) << record;
}

TEST(CommandsLegal, RecordReaderIsStrict) {
  CommandsFixture f;
  const std::string hash = text_hash(read_resource(f.context.resource_dir, eula_file));
  std::string upper = hash;
  for (char& c : upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  struct Case {
    std::string what;
    std::string file;
    bool accepted;
  };
  const std::string at = R"("accepted_at":"2026-01-01T00:00:00+00:00")";
  const Case cases[] = {
      {"right hash", R"({"text_hash":")" + hash + R"(",)" + at + R"(,"app_version":"0.1.1"})", true},
      {"another version, same text", R"({"text_hash":")" + hash + R"(",)" + at + R"(,"app_version":"9.0.0"})", true},
      {"an extra key", R"({"text_hash":")" + hash + R"(",)" + at + R"(,"app_version":"0.1.1","who":"я"})", true},
      {"white space after", R"({"text_hash":")" + hash + R"(",)" + at + "," + R"("app_version":"0.1.1"} )" + "\n\t", true},
      {"array of three", R"([")" + hash + R"(","2026-01-01T00:00:00+00:00","0.1.1"])", true},
      {"array of two", R"([")" + hash + R"(","2026-01-01T00:00:00+00:00"])", false},
      {"upper-case hash", R"({"text_hash":")" + upper + R"(",)" + at + R"(,"app_version":"0.1.1"})", false},
      {"no app_version", R"({"text_hash":")" + hash + R"(",)" + at + "}", false},
      {"no accepted_at", R"({"text_hash":")" + hash + R"(","app_version":"0.1.1"})", false},
      {"text after the brace", R"({"text_hash":")" + hash + R"(",)" + at + R"(,"app_version":"0.1.1"}x)", false},
      {"a key twice", R"({"text_hash":")" + hash + R"(","text_hash":")" + hash + R"(",)" + at + R"(,"app_version":"0.1.1"})", false},
      {"a number for the version", R"({"text_hash":")" + hash + R"(",)" + at + R"(,"app_version":1})", false},
      {"another text's hash", R"({"text_hash":")" + text_hash("другой текст") + R"(",)" + at + R"(,"app_version":"0.1.1"})", false},
      {"hash with a blank", R"({"text_hash":")" + hash + R"( ",)" + at + R"(,"app_version":"0.1.1"})", false},
      {"empty file", "", false},
      {"not UTF-8", "\xFF\xFE", false},
  };
  for (const Case& c : cases) {
    write_file(f.data_dir / "eula-accepted.json", c.file);
    EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], c.accepted) << c.what;
  }
  fs::remove(f.data_dir / "eula-accepted.json");
  fs::create_directory(f.data_dir / "eula-accepted.json");
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], false) << "a folder in its place";
}

TEST(CommandsLegal, AChangedTextNeedsANewAcceptance) {
  CommandsFixture f;
  TempDir resources;
  write_file(resources / "EULA-ru.txt", "Соглашение, редакция 1.");
  f.context.resource_dir = resources.path();
  ASSERT_TRUE(f.call("eula_accept", "{}"));
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], true);
  write_file(resources / "EULA-ru.txt", "Соглашение, редакция 2.");
  EXPECT_EQ(f.ok("eula_state", "{}"), parsed(R"({"accepted":false,"text":"Соглашение, редакция 2."})"));
}

TEST(CommandsLegal, MissingResourcesGiveTheStandInText) {
  CommandsFixture f;
  TempDir resources;
  write_file(resources / "THIRD-PARTY.md", "# Компоненты\n");
  f.context.resource_dir = resources.path();
  EXPECT_EQ(f.ok("eula_state", "{}"), parsed(R"({"accepted":false,"text":)" + testing::json_string(missing_text("EULA-ru.txt")) + "}"));
  const std::string version(app_version);
  EXPECT_EQ(f.call("legal_notices", "{}").value(),
            R"({"version":")" + version + R"(","third_party":"# Компоненты\n","eula":)" +
                testing::json_string(missing_text("EULA-ru.txt")) + "}");

  // The stand-in text can be accepted, and stays accepted only while the file is missing.
  ASSERT_TRUE(f.call("eula_accept", "{}"));
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], true);
  write_file(resources / "EULA-ru.txt", "Настоящее соглашение.");
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], false);

  fs::remove(resources / "THIRD-PARTY.md");
  write_file(resources / "EULA-ru.txt", "\xD0 broken UTF-8");
  const json::Value notices = f.ok("legal_notices", "{}");
  EXPECT_EQ(notices["third_party"], missing_text("THIRD-PARTY.md"));
  EXPECT_EQ(notices["eula"], missing_text("EULA-ru.txt"));

  f.context.resource_dir.reset();
  EXPECT_EQ(f.ok("legal_notices", "{}")["eula"], missing_text("EULA-ru.txt"));
  EXPECT_EQ(read_resource(std::nullopt, "x.txt"), missing_text("x.txt"));
}

TEST(CommandsLegal, DataDirectory) {
  CommandsFixture f;
  f.context.data_dir.reset();
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], false);
  auto unknown = f.call("eula_accept", "{}");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Не удалось определить каталог данных программы");

  // A data directory that does not exist yet is created with its parents.
  f.context.data_dir = f.dir / "new/deep/data";
  ASSERT_TRUE(f.call("eula_accept", "{}"));
  EXPECT_TRUE(fs::is_regular_file(f.dir / "new/deep/data/eula-accepted.json"));
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], true);

  // A plain file in the way of the folder, and a folder in the way of the file: the system's text.
  write_file(f.dir / "plain", "x");
  f.context.data_dir = f.dir / "plain/data";
  auto blocked = f.call("eula_accept", "{}");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("(код ошибки "), std::string::npos) << blocked.error();
  f.context.data_dir = f.dir / "taken";
  fs::create_directories(f.dir / "taken/eula-accepted.json");
  auto taken = f.call("eula_accept", "{}");
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("(код ошибки 21)"), std::string::npos) << taken.error();
}

TEST(CommandsLegal, AcceptReplacesADamagedRecord) {
  CommandsFixture f;
  write_file(f.data_dir / "eula-accepted.json", std::string(5000, '{'));
  ASSERT_TRUE(f.call("eula_accept", "{}"));
  EXPECT_EQ(f.ok("eula_state", "{}")["accepted"], true);
  EXPECT_LT(read_file(f.data_dir / "eula-accepted.json").size(), 300u);
}

}  // namespace
}  // namespace olvix::app::commands::legal
