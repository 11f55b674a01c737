// A process killed while it saves a survey must leave survey.json whole: the old or the new
// content, never a mix or a truncated file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "olvix/core/store/files.hpp"
#include "olvix/core/store/json_file.hpp"
#include "olvix/core/store/store.hpp"
#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

namespace fs = std::filesystem;

// Two versions of very different sizes, so that a torn write could not pass for either.
Survey version(const Survey& base, bool big) {
  Survey s = base;
  s.title = big ? "большая версия" : "малая версия";
  s.photos.clear();
  const int count = big ? 3000 : 10;
  for (int n = 0; n < count; ++n) s.photos.push_back("IMG_" + std::string(8, static_cast<char>('a' + n % 26)) + ".JPG");
  return s;
}

[[noreturn]] void save_forever(const Store& store, const Survey& small, const Survey& big) {
  for (bool use_big = false;; use_big = !use_big) {
    if (!store.save_survey(use_big ? big : small)) _exit(3);
  }
}

TEST(StoreCrash, KilledSaveLeavesAWholeSurveyFile) {
  testing::TempDir dir;
  auto store = Store::open(dir / "store");
  ASSERT_TRUE(store);
  auto site = store->create_object("Участок");
  ASSERT_TRUE(site);
  auto base = store->create_survey(site->id, {2024, 5, 17}, "", {});
  ASSERT_TRUE(base);
  const Survey small = version(*base, false);
  const Survey big = version(*base, true);
  ASSERT_TRUE(store->save_survey(small));
  const fs::path file = *store->survey_dir(site->id, base->id) / "survey.json";

  std::mt19937 random(20240517);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  constexpr int kills = 300;
  int torn_temporary_files = 0;
  for (int round = 0; round < kills; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(*store, small, big);
    usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself in round " << round;

    auto read = read_json<Survey>(file);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error().text;
    ASSERT_TRUE(read->title == small.title || read->title == big.title) << read->title;
    ASSERT_EQ(read->photos, read->title == big.title ? big.photos : small.photos) << "round " << round;
    if (fs::exists(temp_path(file))) ++torn_temporary_files;
  }
  RecordProperty("kills_with_temporary_file_left", torn_temporary_files);
}

// Two processes saving the same survey (a second instance of the application, a script beside
// the window) share its temporary file; each write must still install a whole version.
TEST(StoreCrash, TwoProcessesSavingOneSurveyLeaveWholeVersions) {
  testing::TempDir dir;
  auto store = Store::open(dir / "store");
  ASSERT_TRUE(store);
  auto site = store->create_object("Участок");
  ASSERT_TRUE(site);
  auto base = store->create_survey(site->id, {2024, 5, 17}, "", {});
  ASSERT_TRUE(base);
  const Survey small = version(*base, false);
  const Survey big = version(*base, true);
  Survey other_small_version = small, other_big_version = big;
  other_small_version.title = "малая версия второго";
  other_big_version.title = "большая версия второго";
  const Survey& other_small = other_small_version;
  const Survey& other_big = other_big_version;
  ASSERT_TRUE(store->save_survey(small));
  const fs::path file = *store->survey_dir(site->id, base->id) / "survey.json";
  auto whole = [&](const Survey& read) {
    for (const Survey* v : {&small, &big, &other_small, &other_big})
      if (read.title == v->title) return read.photos == v->photos;
    return false;
  };

  std::mt19937 random(20240518);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  constexpr int rounds = 40;
  int reads = 0;
  for (int round = 0; round < rounds; ++round) {
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) save_forever(*store, small, big);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) save_forever(*store, other_small, other_big);
    // The reader: every read meets one whole version, never an empty or torn file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(random));
    do {
      auto read = read_json<Survey>(file);
      ASSERT_TRUE(read) << "round " << round << ": " << read.error().text;
      ASSERT_TRUE(whole(*read)) << "round " << round << ": " << read->title << " with " << read->photos.size();
      ++reads;
    } while (std::chrono::steady_clock::now() < until);
    for (const pid_t child : {first, second}) {
      ASSERT_EQ(kill(child, SIGKILL), 0);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a saving child stopped by itself in round " << round;
    }
    auto read = read_json<Survey>(file);
    ASSERT_TRUE(read) << "after round " << round << ": " << read.error().text;
    ASSERT_TRUE(whole(*read)) << "after round " << round << ": " << read->title;
  }
  RecordProperty("reads", reads);
}

}  // namespace
}  // namespace olvix::store
