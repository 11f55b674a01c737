// Durable file replacement and the JSON files of the store.
#include "olvix/core/file.hpp"
#include "olvix/core/store/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "olvix/core/store/json_file.hpp"
#include "olvix/core/store/records.hpp"
#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(StoreFiles, AtomicWriteCreatesFoldersAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path target = dir / "objects/o1/object.json";
  ASSERT_TRUE(write_file_atomic(target, "{}"));
  EXPECT_EQ(read_file(target), "{}");
  ASSERT_TRUE(write_file_atomic(target, "{\"a\": 1}"));
  EXPECT_EQ(read_file(target), "{\"a\": 1}");
  EXPECT_FALSE(fs::exists(dir / "objects/o1/object.json.tmp"));
  EXPECT_EQ(temp_path(target), dir / "objects/o1/object.json.tmp");
}

// The extension gives way to "json.tmp"; for the store's own ".json" files that is the name
// with ".tmp" appended.
TEST(StoreFiles, TemporaryPathReplacesTheExtension) {
  const std::pair<fs::path, fs::path> cases[] = {
      {"/s/objects/o1/surveys/s1/survey.json", "/s/objects/o1/surveys/s1/survey.json.tmp"},
      {"prefs.json", "prefs.json.tmp"},
      {"tracks/t20240517083005042007.json", "tracks/t20240517083005042007.json.tmp"},
      {"/d/notes.txt", "/d/notes.json.tmp"},
      {"/d/archive.tar.gz", "/d/archive.tar.json.tmp"},
      {"/d/README", "/d/README.json.tmp"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(temp_path(path), want) << path;
}

TEST(StoreFiles, AtomicWriteUsesTheTemporaryPathForOtherExtensions) {
  TempDir dir;
  write_file(dir / "notes.json.tmp", "left by a failed write");
  ASSERT_TRUE(write_file_atomic(dir / "notes.txt", "new"));
  EXPECT_EQ(read_file(dir / "notes.txt"), "new");
  EXPECT_FALSE(fs::exists(dir / "notes.json.tmp"));
  EXPECT_FALSE(fs::exists(dir / "notes.txt.tmp"));
}

// The lock lives on the folder: it leaves no file of its own beside the records.
TEST(StoreFiles, AtomicWriteLeavesNoLockFileBehind) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir / "s/survey.json", "{}"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "s")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"survey.json"});
}

TEST(StoreFiles, AtomicWriteReusesALeftoverTemporaryFile) {
  TempDir dir;
  write_file(dir / "survey.json.tmp", "half a file from a failed write, longer than the new one");
  ASSERT_TRUE(write_file_atomic(dir / "survey.json", "new"));
  EXPECT_EQ(read_file(dir / "survey.json"), "new");
  EXPECT_FALSE(fs::exists(dir / "survey.json.tmp"));
}

TEST(StoreFiles, AtomicWriteNeverWritesThroughALinkAtTheTemporaryName) {
  TempDir dir;
  write_file(dir / "victim.txt", "keep me");
  fs::create_symlink(dir / "victim.txt", dir / "prefs.json.tmp");
  fs::create_symlink(dir / "missing.txt", dir / "other.json.tmp");
  ASSERT_TRUE(write_file_atomic(dir / "prefs.json", "{}"));
  ASSERT_TRUE(write_file_atomic(dir / "other.json", "{}"));
  EXPECT_EQ(read_file(dir / "victim.txt"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  EXPECT_FALSE(fs::is_symlink(dir / "prefs.json"));
  EXPECT_EQ(read_file(dir / "prefs.json"), "{}");
}

TEST(StoreFiles, AtomicWriteFailsUnderAPlainFileAndKeepsTheOldFile) {
  TempDir dir;
  write_file(dir / "blocker", "a file where a folder should be");
  auto under_file = write_file_atomic(dir / "blocker/x/survey.json", "{}");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), std::errc::not_a_directory);

  // The target is a folder: the rename fails and the folder stays as it was.
  fs::create_directories(dir / "survey.json/inner");
  ASSERT_FALSE(write_file_atomic(dir / "survey.json", "{}"));
  EXPECT_TRUE(fs::is_directory(dir / "survey.json/inner"));
}

TEST(StoreFiles, CopyIsExactAndNeverReplacesAnEntry) {
  TempDir dir;
  const std::string bytes("log\0with\xff" "bytes", 14);
  write_file(dir / "src/log.csv", bytes);
  fs::create_directories(dir / "raw");
  ASSERT_TRUE(copy_file_durable(dir / "src/log.csv", dir / "raw/log.csv"));
  EXPECT_EQ(read_file(dir / "raw/log.csv"), bytes);

  auto again = copy_file_durable(dir / "src/log.csv", dir / "raw/log.csv");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::errc::file_exists);
  fs::create_symlink(dir / "elsewhere", dir / "raw/link.csv");
  EXPECT_FALSE(copy_file_durable(dir / "src/log.csv", dir / "raw/link.csv"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));

  EXPECT_FALSE(copy_file_durable(dir / "src/missing.csv", dir / "raw/missing.csv"));
  EXPECT_FALSE(fs::exists(dir / "raw/missing.csv"));
  EXPECT_FALSE(copy_file_durable(dir / "src", dir / "raw/folder.csv"));  // a folder is no log
  EXPECT_FALSE(fs::exists(dir / "raw/folder.csv"));
}

TEST(StoreFiles, CopiesAreFlushedTogetherAndReadBackWhole) {
  TempDir dir;
  // Larger than one read of the copy loop, so that the copy and the read go round.
  std::string big(200'000, 'x');
  for (std::size_t pos = 0; pos < big.size(); pos += 977) big[pos] = static_cast<char>('a' + pos % 26);
  write_file(dir / "src/a.jpg", big);
  write_file(dir / "src/b.jpg", "b");
  fs::create_directories(dir / "photos");
  ASSERT_TRUE(copy_new_file(dir / "src/a.jpg", dir / "photos/a.jpg"));
  ASSERT_TRUE(copy_new_file(dir / "src/b.jpg", dir / "photos/b.jpg"));
  const std::vector<std::string> names = {"a.jpg", "b.jpg"};
  EXPECT_TRUE(flush_files(dir / "photos", names));
  auto back = file::read(dir / "photos/a.jpg");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, big);
  EXPECT_EQ(read_file(dir / "photos/b.jpg"), "b");

  // A name that is not there is reported, not skipped: the caller must not write a record
  // that names it.
  const std::vector<std::string> missing = {"a.jpg", "gone.jpg"};
  auto flushed = flush_files(dir / "photos", missing);
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), std::errc::no_such_file_or_directory);
}

TEST(StoreFiles, NamedPipeIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  fs::create_directories(dir / "photos");
  auto copied = copy_file_durable(dir / "pipe.jpg", dir / "photos/pipe.jpg");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "photos/pipe.jpg"));
  auto read = file::read(dir / "pipe.jpg");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::errc::invalid_argument);
}

struct ReadCase {
  std::string_view name;
  std::string_view content;
  StoreError::Kind want;
};

TEST(StoreFiles, ReadJsonFailuresMatchTable) {
  const ReadCase cases[] = {
      {"empty", "", StoreError::Kind::corrupt},
      {"truncated", R"({"id": "o1", "name": "A")", StoreError::Kind::corrupt},
      {"no created", R"({"id": "o1", "name": "A"})", StoreError::Kind::corrupt},
      {"trailing", R"({"id": "o1", "name": "A", "created": "2024-05-17T08:30:00Z"} x)", StoreError::Kind::corrupt},
      {"not utf-8", "{\"id\": \"o1\", \"name\": \"\xff\", \"created\": \"2024-05-17T08:30:00Z\"}", StoreError::Kind::io},
      {"encoded surrogate", "{\"id\": \"o1\", \"name\": \"\xed\xa0\x80\", \"created\": \"2024-05-17T08:30:00Z\"}",
       StoreError::Kind::io},
      {"not utf-8 outside a string", "{\"id\": \"o1\"}\xc3", StoreError::Kind::io},
      {"not utf-8 in a damaged record", "{\"id\": \"\xc3\"}", StoreError::Kind::io},
      {"byte-order mark", "\xef\xbb\xbf{\"id\": \"o1\", \"name\": \"A\", \"created\": \"2024-05-17T08:30:00Z\"}",
       StoreError::Kind::corrupt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir / "object.json";
    write_file(file, c.content);
    auto read = read_json<SiteObject>(file);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.want) << c.name;
    if (c.want == StoreError::Kind::corrupt) {
      EXPECT_TRUE(read.error().text.starts_with("Файл хранилища повреждён (" + file.string() + "): ")) << read.error().text;
    } else {
      EXPECT_TRUE(read.error().text.starts_with("Ошибка доступа к хранилищу: ")) << read.error().text;
    }
  }
  TempDir dir;
  auto missing = read_json<SiteObject>(dir / "object.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StoreError::Kind::io);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

TEST(StoreFiles, JsonRoundTripsInTheIndentedLayout) {
  TempDir dir;
  const SiteObject site{"o20240517083005042007", "Газопровод \"Север\"", "км 12", "", "", {1'715'934'600, 0}};
  ASSERT_TRUE(write_json(dir / "objects/o1/object.json", site));
  const std::string text = read_file(dir / "objects/o1/object.json");
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"o20240517083005042007\",\n  \"name\": \"Газопровод \\\"Север\\\"\",\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n}")) << text;
  auto back = read_json<SiteObject>(dir / "objects/o1/object.json");
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->name, site.name);
  EXPECT_EQ(back->created, site.created);
}

}  // namespace
}  // namespace olvix::store
