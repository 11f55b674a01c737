#include "olvix/core/devices/read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/reader_support.hpp"
#include "olvix/core/datetime.hpp"
#include "olvix/core/text.hpp"
#include "support/temp_dir.hpp"

namespace olvix::devices {
namespace {

using olvix::testing::TempDir;
using olvix::testing::write_file;

constexpr std::string_view blv_text =
    "num,time,longitude,latitude,height,data,light\n"
    "1,24-05-01 10:00:00,37.5,55.5,40,100,5\n"
    "2,24-05-01 10:00:01,37.5,55.5,40,110,5\n";

DeviceProfile blv_with_offset(std::int32_t minutes) {
  DeviceProfile p = DeviceProfile::blv_ch4_400();
  p.utc_offset_minutes = minutes;
  return p;
}

DeviceProfile mapped_profile() {
  CsvMapping m;
  m.delimiter = U',';
  m.time = 1;
  m.time_format = "%y-%m-%d %H:%M:%S";
  m.lat = 3;
  m.lon = 2;
  m.value = 5;
  return DeviceProfile{"user-1", "Мой прибор", format::Csv{m}, 0};
}

struct ReadCase {
  std::string name;
  std::string file;  // empty: the file is not created
  DeviceProfile profile;
  std::string error;  // empty: read succeeds
  std::size_t readings = 0;
  std::vector<std::string> warnings = {};
};

TEST(ReadFlight, MatchesTable) {
  const std::vector<ReadCase> cases = {
      {"blv with the built-in profile", std::string(blv_text), DeviceProfile::blv_ch4_400(), "", 2},
      {"offset 1439 accepted", std::string(blv_text), blv_with_offset(1439), "", 2},
      {"offset -1439 accepted", std::string(blv_text), blv_with_offset(-1439), "", 2},
      {"offset 1440 refused", std::string(blv_text), blv_with_offset(1440), "Неверный часовой пояс прибора: 1440 мин."},
      {"offset -1440 refused", std::string(blv_text), blv_with_offset(-1440), "Неверный часовой пояс прибора: -1440 мин."},
      {"largest offset refused", std::string(blv_text), blv_with_offset(INT32_MAX),
       "Неверный часовой пояс прибора: 2147483647 мин."},
      {"smallest offset refused", std::string(blv_text), blv_with_offset(INT32_MIN),
       "Неверный часовой пояс прибора: -2147483648 мин."},
      {"offset checked before parsing", "", blv_with_offset(1440), "Неверный часовой пояс прибора: 1440 мин."},
      {"empty blv file", "\n\n", DeviceProfile::blv_ch4_400(), "Файл пуст."},
      // The header record is counted and broken; it is the mapped reader's reason that shows.
      {"blv text through a mapped profile", std::string(blv_text), mapped_profile(), "", 2,
       {"Не удалось прочитать строк: 1 (первая — строка 1: время «time» не подходит под «%y-%m-%d %H:%M:%S»)."}},
      {"byte-order mark stays in the text", "\xEF\xBB\xBFtime,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n",
       DeviceProfile::blv_ch4_400(),
       "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
      {"invalid bytes replaced", std::string(blv_text) + "3,24-05-01 10:00:0\xFF,37.5,55.5,40,110,5\n",
       DeviceProfile::blv_ch4_400(), "", 2,
       {"Не удалось прочитать строк: 1 (первая — строка 4: время «24-05-01 10:00:0\xEF\xBF\xBD» не разобрать)."}},
  };
  for (const ReadCase& c : cases) {
    const TempDir dir;
    const auto path = dir / "flight_03.csv";
    if (!c.file.empty()) write_file(path, c.file);
    const auto got = read_flight(path, c.profile);
    if (c.name == "offset checked before parsing") {
      // No file at all: the read error comes first, even with a bad offset.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().kind, ParseError::Kind::io) << c.name;
      EXPECT_TRUE(got.error().text.starts_with("Не удалось прочитать файл: ")) << got.error().text;
      EXPECT_GT(got.error().text.size(), std::string_view("Не удалось прочитать файл: ").size());
      continue;
    }
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().text, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text;
    EXPECT_EQ(got->file_name, "flight_03.csv") << c.name;
    EXPECT_EQ(got->device, c.profile.name) << c.name;
    EXPECT_EQ(got->measurements.size(), c.readings) << c.name;
    EXPECT_EQ(got->warnings, c.warnings) << c.name;
  }
}

TEST(ReadFlight, AppliesTheClockOffset) {
  const TempDir dir;
  write_file(dir / "f.csv", blv_text);
  const auto got = read_flight(dir / "f.csv", DeviceProfile::blv_ch4_400());
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(datetime::to_rfc3339(got->measurements.at(0).time), "2024-05-01T02:00:00Z");
  EXPECT_EQ(got->device, "BLV BL-CH4 400");
}

TEST(ReadFlight, NamedPipeIsRefusedWithoutWaiting) {
  const TempDir dir;
  const auto pipe = dir / "log.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto got = read_flight(pipe, DeviceProfile::blv_ch4_400());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, ParseError::Kind::io);
  EXPECT_FALSE(detect(pipe).has_value());
}

TEST(ReadFlight, FolderIsAReadError) {
  const TempDir dir;
  const auto got = read_flight(dir.path(), DeviceProfile::blv_ch4_400());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, ParseError::Kind::io);
}

struct DetectCase {
  std::string name;
  std::string file;
  bool want;
};

TEST(Detect, MatchesTable) {
  const std::string blank_lines(4100, '\n');
  const std::vector<DetectCase> cases = {
      {"blv export", std::string(blv_text), true},
      {"not blv", "a;b;c\n1;2;3\n", false},
      {"blv header without light", "time,longitude,latitude,data\n", false},
      {"header after 4096 bytes", blank_lines + std::string(blv_text), false},
      {"header inside 4096 bytes", std::string(4000, '\n') + std::string(blv_text), true},
      {"header cut by the limit", std::string(4090, '\n') + std::string(blv_text), false},
      {"empty file", "", false},
  };
  for (const DetectCase& c : cases) {
    const TempDir dir;
    write_file(dir / "log.csv", c.file);
    const auto got = detect(dir / "log.csv");
    EXPECT_EQ(got.has_value(), c.want) << c.name;
    if (got) {
      EXPECT_EQ(*got, DeviceProfile::blv_ch4_400()) << c.name;
    }
  }
  const TempDir dir;
  EXPECT_EQ(detect(dir / "missing.csv"), std::nullopt);
  EXPECT_EQ(detect(dir.path()), std::nullopt);
}

// A log with a real BLV header followed by a hole up to `size` bytes: sparse, so it costs no
// disk, and read whole it would cost `size` bytes of memory.
void write_sparse_log(const std::filesystem::path& path, std::uint64_t size) {
  write_file(path, blv_text);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(ReadFlight, RefusesALogLargerThan512MiBBeforeReadingIt) {
  const TempDir dir;
  write_sparse_log(dir / "huge.csv", max_log_bytes + 1);
  const auto got = read_flight(dir / "huge.csv", DeviceProfile::blv_ch4_400());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, ParseError::Kind::io);
  EXPECT_EQ(got.error().text, "Не удалось прочитать файл: файл больше 512 МиБ");
  // Also before the profile's offset is looked at, as for any unreadable file.
  EXPECT_EQ(read_flight(dir / "huge.csv", blv_with_offset(5000)).error().text,
            "Не удалось прочитать файл: файл больше 512 МиБ");
  EXPECT_EQ(detect(dir / "huge.csv"), std::nullopt);
}

TEST(ReadFlight, DetectsALogOfExactly512MiB) {
  const TempDir dir;
  write_sparse_log(dir / "big.csv", max_log_bytes);
  EXPECT_EQ(detect(dir / "big.csv"), DeviceProfile::blv_ch4_400());
}

}  // namespace
}  // namespace olvix::devices
