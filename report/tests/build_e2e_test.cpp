// From a real store in a temp folder through the survey analysis to the act's JSON.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "olvix/core/analysis.hpp"
#include "olvix/core/store/store.hpp"
#include "olvix/report/build.hpp"
#include "support/temp_dir.hpp"

namespace olvix::report::build {
namespace {

namespace fs = std::filesystem;

datetime::Instant fixed_now() { return {1714600000, 0}; }
std::atomic<std::uint32_t> counter{0};

constexpr std::string_view blv_header = "time,longitude,latitude,data,num,gps,height,light,distance,rotation\n";
// Local time UTC+8: a two-reading leak at 18:00:01, a slant beam passing it, background around.
constexpr std::string_view flight_a =
    "24-05-01 18:00:00,37.6000,55.7500,20,1,12,30,900,31,1\n"
    "24-05-01 18:00:01,37.6001,55.7500,300,2,12,30,900,31,1\n"
    "24-05-01 18:00:02,37.6002,55.7500,250,3,12,30,900,31,0\n"
    "24-05-01 18:00:03,37.6003,55.7500,30,4,12,30,900,31,0\n"
    "24-05-01 18:00:04,37.6004,55.7501,400,5,12,30,900,50,\n"
    "24-05-01 18:00:05,37.6005,55.7502,10,6,12,30,900,45,1\n";
// An hour later: a lone spike and a beam seen from one place only.
constexpr std::string_view flight_b =
    "24-05-01 19:00:00,37.6100,55.7600,20,1,12,30,900,31,1\n"
    "24-05-01 19:00:01,37.6101,55.7600,25,2,12,30,900,31,1\n"
    "24-05-01 19:00:02,37.6102,55.7600,900,3,12,30,900,31,1\n"
    "24-05-01 19:00:03,37.6103,55.7600,500,4,12,30,900,80,1\n";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The loader the command layer gives the builder: the whole file of that name in the survey's
// photos folder, or nothing.
PhotoLoader folder_loader(fs::path folder) {
  return [folder = std::move(folder)](std::string_view name) -> model::Bytes {
    std::ifstream in(folder / fs::path(std::string(name)), std::ios::binary);
    if (!in) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
  };
}

TEST(BuildEndToEnd, StoreAnalysisAndActAgreeWithTheGolden) {
  counter = 0;
  testing::TempDir dir;
  auto store = *store::Store::open(dir / "store", {&fixed_now, &counter});
  auto site = *store.create_object("  Газопровод-отвод  ");
  site.location = "Московская обл.";
  ASSERT_TRUE(store.save_object(site));
  auto survey = *store.create_survey(site.id, {2024, 5, 1}, "Обследование", {});
  for (const auto& [name, rows] : {std::pair{"a.csv", flight_a}, std::pair{"b.csv", flight_b}}) {
    testing::write_file(dir / "card" / name, std::string(blv_header) + std::string(rows));
    ASSERT_TRUE(store.add_flight(survey, dir / "card" / name, devices::DeviceProfile::blv_ch4_400()));
  }
  const std::string jpeg = read_bytes(fs::path(OLVIX_TEST_DATA) / "jpeg" / "baseline.jpg");
  ASSERT_FALSE(jpeg.empty());
  testing::write_file(dir / "card" / "IMG_20240501180003.jpg", jpeg);  // 2 s after the peak
  testing::write_file(dir / "card" / "IMG_20240501180000.jpg", "not a jpeg");  // 1 s before: skipped
  ASSERT_TRUE(store.add_photo(survey, dir / "card" / "IMG_20240501180003.jpg"));
  ASSERT_TRUE(store.add_photo(survey, dir / "card" / "IMG_20240501180000.jpg"));
  tracks::Track route;
  route.name = "pipe";
  route.source = "pipe.kml";
  route.lines = {{{37.6000, 55.7499}, {37.6010, 55.7499}}};
  ASSERT_TRUE(store.add_track(site.id, route));
  survey.details.customer = "ООО «Заказчик»";
  ASSERT_TRUE(store.save_survey(survey));

  const auto analysis = analysis::analyze(store, survey);
  ASSERT_TRUE(analysis) << analysis.error().text;
  ReportInput in;
  in.map = nullptr;
  in.object = *store.object(site.id);
  in.survey = *store.survey(site.id, survey.id);
  in.analysis = *analysis;
  in.options.number = "5";
  in.options.date = datetime::Date{2024, 5, 2};
  in.options.requisites.executor_name = "Петров П. П.";
  in.photo_loader = folder_loader(*store.photos_dir(survey));
  in.version = "0.1.0";
  in.utc_offset_minutes = 180;
  in.now = fixed_now();
  const std::string got = model::to_json(build(in));

  const std::string want = read_bytes(fs::path(OLVIX_TEST_DATA) / "golden" / "e2e_act.json");
  if (got != want) std::ofstream("/tmp/e2e_act.json.actual", std::ios::binary) << got;
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace olvix::report::build
