// A process killed while it saves a survey must leave survey.json whole: the old or the new
// content, never a mix or a truncated file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace olvix::store
