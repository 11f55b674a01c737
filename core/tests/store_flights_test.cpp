// Flight logs in the store: copies under free names, the order by first reading, unreadable
// copies, and stored names that would lead outside the survey.
#include "olvix/core/store/store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "olvix/core/devices/read.hpp"
#include "olvix/core/store/json_file.hpp"
#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

devices::DeviceProfile csv_profile() {
  devices::CsvMapping mapping;
  mapping.delimiter = U';';
  mapping.time = 0;
  mapping.time_format = "%Y-%m-%d %H:%M:%S";
  mapping.lat = 1;
  mapping.lon = 2;
  mapping.value = 3;
  return {"csv-1", "Детектор ДЛС", devices::format::Csv{mapping}, 0};
}

// A log of three readings a second apart from `start` ("HH:MM:SS" on 2024-05-17).
std::string log_from(std::string_view start) {
  std::string text;
  for (int second = 0; second < 3; ++second) {
    text += "2024-05-17 ";
    text += start.substr(0, 6);
    text += static_cast<char>('0' + second);
    text += start.substr(7);
    text += ";55.75;37.61;10";
    text += static_cast<char>('0' + second);
    text += '\n';
  }
  return text;
}

struct Fixture {
  TempDir dir;
  Store store = *Store::open(dir / "store");
  SiteObject site = *store.create_object("Участок");
  Survey survey = *store.create_survey(site.id, {2024, 5, 17}, "", {});
  fs::path raw() const { return *store.survey_dir(site.id, survey.id) / "raw"; }
  std::vector<std::string> stored() const {
    std::vector<std::string> names;
    for (const auto& f : survey.flights) names.push_back(f.stored);
    return names;
  }
};

TEST(StoreFlights, AddedLogsAreCopiedUnderFreeNamesAndOrderedByStart) {
  Fixture f;
  write_file(f.dir / "card1/LOG.CSV", log_from("10:00:00"));
  write_file(f.dir / "card2/LOG.CSV", log_from("09:00:00"));
  write_file(f.dir / "card3/late.csv", log_from("11:00:00"));
  const auto profile = csv_profile();

  auto first = f.store.add_flight(f.survey, f.dir / "card1/LOG.CSV", profile);
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->measurements.size(), 3u);
  auto second = f.store.add_flight(f.survey, f.dir / "card2/LOG.CSV", profile);
  ASSERT_TRUE(second) << second.error().text;

  EXPECT_EQ(f.stored(), (std::vector<std::string>{"LOG-2.CSV", "LOG.CSV"}));
  EXPECT_EQ(f.survey.flights[0].original, (f.dir / "card2/LOG.CSV").string());
  EXPECT_EQ(f.survey.flights[1].original, (f.dir / "card1/LOG.CSV").string());
  EXPECT_EQ(f.survey.flights[0].profile, profile);
  EXPECT_EQ(read_file(f.raw() / "LOG.CSV"), log_from("10:00:00"));

  // A copy that no longer reads moves before the others at the next addition.
  write_file(f.raw() / "LOG.CSV", "not a log");
  ASSERT_TRUE(f.store.add_flight(f.survey, f.dir / "card3/late.csv", profile));
  EXPECT_EQ(f.stored(), (std::vector<std::string>{"LOG.CSV", "LOG-2.CSV", "late.csv"}));

  auto saved = f.store.survey(f.site.id, f.survey.id);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->flights.size(), 3u);
  EXPECT_EQ(saved->flights[0].stored, "LOG.CSV");
  EXPECT_EQ(saved->flights[2].stored, "late.csv");
}

TEST(StoreFlights, UnreadableLogIsRefusedAndNothingIsCopied) {
  Fixture f;
  write_file(f.dir / "card/broken.csv", "no readings here\n");
  auto added = f.store.add_flight(f.survey, f.dir / "card/broken.csv", csv_profile());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind, StoreError::Kind::invalid);
  EXPECT_TRUE(added.error().text.starts_with("broken.csv: ")) << added.error().text;
  EXPECT_GT(added.error().text.size(), std::string_view("broken.csv: ").size());
  EXPECT_FALSE(fs::exists(f.raw()));
  EXPECT_TRUE(f.survey.flights.empty());

  auto missing = f.store.add_flight(f.survey, f.dir / "card/missing.csv", csv_profile());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StoreError::Kind::invalid);
  EXPECT_TRUE(missing.error().text.starts_with("missing.csv: Не удалось прочитать файл: ")) << missing.error().text;
}

TEST(StoreFlights, LoadGivesOneFlightPerEntryAndWarnsForUnreadableCopies) {
  Fixture f;
  const auto profile = csv_profile();
  write_file(f.dir / "card/a.csv", log_from("09:00:00"));
  ASSERT_TRUE(f.store.add_flight(f.survey, f.dir / "card/a.csv", profile));
  // A log outside the survey, which a hand-edited survey.json names.
  write_file(f.dir / "store/outside.csv", log_from("08:00:00"));
  f.survey.flights.push_back({"gone.csv", "/x/gone.csv", profile});
  f.survey.flights.push_back({"../../../../../outside.csv", "edited", profile});
  f.survey.flights.push_back({"", "edited", profile});
  f.survey.flights.push_back({"..", "edited", profile});

  auto flights = f.store.load_flights(f.survey);
  ASSERT_TRUE(flights) << flights.error().text;
  ASSERT_EQ(flights->size(), 5u);
  EXPECT_EQ((*flights)[0].measurements.size(), 3u);
  EXPECT_TRUE((*flights)[0].warnings.empty());
  for (std::size_t index = 1; index < flights->size(); ++index) {
    const devices::Flight& flight = (*flights)[index];
    EXPECT_EQ(flight.file_name, f.survey.flights[index].stored);
    EXPECT_EQ(flight.device, "Детектор ДЛС");
    EXPECT_TRUE(flight.measurements.empty()) << flight.file_name;
    ASSERT_EQ(flight.warnings.size(), 1u);
    EXPECT_TRUE(flight.warnings[0].starts_with("Файл не читается: ")) << flight.warnings[0];
  }

  Survey bad = f.survey;
  bad.id = "../s";
  auto refused = f.store.load_flights(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Неверный идентификатор: ../s");
}

// The logs are read side by side; every flight still lands at its own entry, with the warnings
// and failures that reading them one after the other gives.
TEST(StoreFlights, ParallelLoadMatchesReadingEachLogInTurn) {
  Fixture f;
  const auto profile = csv_profile();
  for (int n = 0; n < 24; ++n) {
    const std::string name = "log" + std::to_string(n) + ".csv";
    std::string text = log_from("09:00:00");
    if (n % 4 == 1) text += "bad;row;x;y\n";  // one broken row: a warning
    if (n % 4 == 2) text = "nothing;to;read\n";  // refused: an unreadable copy
    write_file(f.dir / "card" / name, log_from("09:00:00"));
    ASSERT_TRUE(f.store.add_flight(f.survey, f.dir / "card" / name, profile));
    write_file(f.raw() / f.survey.flights.back().stored, text);
  }
  const auto flights = f.store.load_flights(f.survey);
  ASSERT_TRUE(flights) << flights.error().text;
  ASSERT_EQ(flights->size(), f.survey.flights.size());
  for (std::size_t index = 0; index < flights->size(); ++index) {
    const FlightFile& file = f.survey.flights[index];
    const auto alone = devices::read_flight(f.raw() / file.stored, file.profile);
    const devices::Flight& flight = (*flights)[index];
    if (!alone) {
      EXPECT_TRUE(flight.measurements.empty()) << file.stored;
      EXPECT_EQ(flight.warnings, std::vector<std::string>{"Файл не читается: " + alone.error().text}) << file.stored;
      continue;
    }
    EXPECT_EQ(flight.file_name, alone->file_name);
    EXPECT_EQ(flight.warnings, alone->warnings) << file.stored;
    ASSERT_EQ(flight.measurements.size(), alone->measurements.size()) << file.stored;
    for (std::size_t k = 0; k < flight.measurements.size(); ++k)
      EXPECT_EQ(flight.measurements[k].time, alone->measurements[k].time) << file.stored;
  }
}

TEST(StoreFlights, FailedSaveLeavesTheCopyAndTheEntry) {
  Fixture f;
  write_file(f.dir / "card/a.csv", log_from("09:00:00"));
  fs::create_directories(f.raw());
  const fs::path survey_file = f.raw().parent_path() / "survey.json";
  fs::remove(survey_file);
  fs::create_directories(survey_file / "blocked");  // the rename over it fails
  auto added = f.store.add_flight(f.survey, f.dir / "card/a.csv", csv_profile());
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind, StoreError::Kind::io);
  EXPECT_TRUE(fs::exists(f.raw() / "a.csv"));
  EXPECT_EQ(f.survey.flights.size(), 1u);
}

}  // namespace
}  // namespace olvix::store
