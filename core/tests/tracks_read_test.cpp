#include "olvix/core/tracks/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "olvix/core/crs.hpp"
#include "olvix/core/tracks/gauss_kruger.hpp"
#include "olvix/core/tracks/kmz.hpp"
#include "support/temp_dir.hpp"

namespace olvix::tracks {
namespace {

using testing::TempDir;
using testing::write_file;

TrackOptions with(CrsChoice choice, bool swap = false) { return TrackOptions{std::move(choice), swap}; }
const TrackOptions auto_options = with(crs_choice::Auto{});
const TrackOptions wgs84_options = with(crs_choice::Wgs84{});
TrackOptions gk(std::optional<std::uint32_t> zone, DatumName datum = DatumName::sk42, bool swap = false) {
  return with(crs_choice::GaussKruger{zone, datum}, swap);
}

// Writes a ZIP archive with the entries in the given order.
void write_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

const std::string line_kml =
    "<kml><Placemark><LineString><coordinates>37.6,55.7 37.7,55.8</coordinates></LineString></Placemark></kml>";
const std::string point_kml = "<kml><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></kml>";

// Reference positions printed by PROJ 9.1.1 (see crs_test.cpp for more):
// echo '7412345.6 6171234.5' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs
const Position sk42_zone7 = {37.605572154404, 55.655899971052};
// the same with +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22
const Position sk95_zone7 = {37.605592953743, 55.655917072716};
// the same with +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0
const Position gsk_zone7 = {37.607383533688, 55.656834210671};
// echo '31500000 7200000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=183 +k=1 +x_0=31500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs
const Position sk42_zone31 = {-176.996771475162, 64.897114456360};
// echo '32400000 7300000' | cs2cs ... +lon_0=189 +x_0=32500000 (SK-42)
const Position sk42_zone32 = {-173.180440551577, 65.778321969503};
// echo '500000 7000000' | cs2cs -f %.12f +proj=tmerc +lon_0=183 +x_0=500000 +ellps=WGS84 +to +proj=longlat +datum=WGS84 +no_defs
const Position wgs84_meridian183 = {-177.0, 63.104209331295};

void expect_near(const Position& got, const Position& want, std::string_view what) {
  EXPECT_NEAR(got[0], want[0], 1e-8) << what;
  EXPECT_NEAR(got[1], want[1], 1e-8) << what;
}

std::string dxf_points(const std::vector<Position>& points) {
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  auto text = [](double v) { return std::isnan(v) ? std::string("nan") : json::number_text(v); };
  for (const auto& p : points) s += "0\nPOINT\n10\n" + text(p[0]) + "\n20\n" + text(p[1]) + "\n";
  return s + "0\nENDSEC\n0\nEOF\n";
}

struct ReadCase {
  std::string_view name;
  std::string file;      // file name inside the temporary folder
  std::string content;
  TrackOptions options;
  std::vector<Position> points;  // expected converted points (checked to 1e-8)
  std::string_view error = "";   // non-empty: refusal text
  TrackError::Kind kind = TrackError::Kind::invalid;
};

TEST(TracksRead, MatchesTable) {
  const ReadCase cases[] = {
      {"KML in capitals", "route.KML", point_kml, auto_options, {{1, 2}}},
      {"unsupported extension", "notes.txt", point_kml, auto_options, {},
       "Формат «.txt» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF."},
      {"name that is all extension", ".kml", point_kml, auto_options, {},
       "Формат «.» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF."},
      {"no geometry", "empty.kml", "<kml/>", wgs84_options, {}, "В файле нет ни линий, ни точек."},
      {"GeoJSON auto unchanged", "a.geojson", R"({"type":"Point","coordinates":[37.6,55.7]})", auto_options, {{37.6, 55.7}}},
      {"GeoJSON latitude 95", "a.json", R"({"type":"Point","coordinates":[37.6,95]})", auto_options, {},
       "После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно."},
      {"GeoJSON not UTF-8", "a.json", "{\"type\":\"Point\",\"coordinates\":[1,2],\"x\":\"\xFF\"}", auto_options, {},
       "Файл не читается: ", TrackError::Kind::io},
      {"GeoJSON broken", "a.geojson", "{", auto_options, {}, "GeoJSON не разобрать: "},
      {"swap with wgs84", "a.geojson", R"({"type":"Point","coordinates":[55.7,37.6]})", with(crs_choice::Wgs84{}, true), {{37.6, 55.7}}},
      {"DXF auto needs a system", "plan.dxf", dxf_points({{7412345.6, 6171234.5}}), auto_options, {},
       "В файле «plan.dxf» нет сведений о системе координат — укажите её.", TrackError::Kind::need_crs},
      {"DXF SK-42 zone from easting", "plan.dxf", dxf_points({{7412345.6, 6171234.5}}), gk(std::nullopt), {sk42_zone7}},
      {"DXF SK-95 zone from easting", "plan.dxf", dxf_points({{7412345.6, 6171234.5}}), gk(std::nullopt, DatumName::sk95), {sk95_zone7}},
      {"DXF GSK-2011 explicit zone", "plan.dxf", dxf_points({{7412345.6, 6171234.5}}), gk(7, DatumName::gsk2011), {gsk_zone7}},
      {"DXF swapped axes give the easting second", "plan.dxf", dxf_points({{6171234.5, 7412345.6}}), gk(std::nullopt, DatumName::sk42, true),
       {sk42_zone7}},
      {"easting without zone prefix", "plan.dxf", dxf_points({{512345.6, 6171234.5}}), gk(std::nullopt), {},
       "Номер зоны по координатам не определить — укажите его."},
      {"easting beyond zone 60", "plan.dxf", dxf_points({{61000000, 6171234.5}}), gk(std::nullopt), {},
       "Номер зоны по координатам не определить — укажите его."},
      {"not-a-number easting", "plan.dxf", dxf_points({{NAN, 6171234.5}}), gk(std::nullopt), {},
       "Номер зоны по координатам не определить — укажите его."},
      {"explicit zone 0", "plan.dxf", dxf_points({{500000, 6000000}}), gk(0, DatumName::gsk2011), {{-3.0, 54.1}}},
      {"Chukotka zone 31 wraps", "east.dxf", dxf_points({{31500000, 7200000}}), gk(std::nullopt), {sk42_zone31}},
      {"Chukotka zone 32 wraps", "east.dxf", dxf_points({{32400000, 7300000}}), gk(32), {sk42_zone32}},
      {"meridian 183 on WGS84 wraps", "east.dxf", dxf_points({{500000, 7000000}}),
       with(crs_choice::Proj{"+proj=tmerc +lon_0=183 +x_0=500000 +ellps=WGS84"}), {wgs84_meridian183}},
      {"wrong zone lands off the Earth", "plan.dxf", dxf_points({{7412345.6, 6171234.5}}), wgs84_options, {},
       "После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно."},
      {"proj refused", "plan.dxf", dxf_points({{1, 2}}), with(crs_choice::Proj{"+ellps=krass"}), {},
       "Система координат не распознана: нет +proj"},
      {"proj in feet refused", "plan.dxf", dxf_points({{1, 2}}), with(crs_choice::Proj{"+proj=tmerc +units=us-ft"}), {},
       "Система координат не распознана: +units=us-ft — поддерживаются только метры"},
      {"missing file", "", "", auto_options, {}, "Файл не читается: ", TrackError::Kind::io},
      // Files that GIS and CAD tools start with a UTF-8 byte order mark.
      {"GeoJSON with a byte order mark", "a.geojson", "\xEF\xBB\xBF{\"type\":\"Point\",\"coordinates\":[37.6,55.7]}",
       auto_options, {{37.6, 55.7}}},
      {"KML with a byte order mark", "a.kml", "\xEF\xBB\xBF" + point_kml, auto_options, {{1, 2}}},
      {"DXF with a byte order mark", "plan.dxf", "\xEF\xBB\xBF" + dxf_points({{7412345.6, 6171234.5}}), gk(std::nullopt),
       {sk42_zone7}},
      {"GeoJSON of a byte order mark alone", "a.json", "\xEF\xBB\xBF", auto_options, {}, "GeoJSON не разобрать: "},
      {"KML of a byte order mark alone", "a.kml", "\xEF\xBB\xBF", auto_options, {}, "В файле нет ни линий, ни точек."},
  };
  for (const ReadCase& c : cases) {
    TempDir dir;
    std::filesystem::path path = c.file.empty() ? dir / "missing.kml" : dir / c.file;
    if (!c.file.empty()) write_file(path, c.content);
    auto got = read_route(path, c.options);
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().kind, c.kind) << c.name;
      EXPECT_TRUE(got.error().text.starts_with(c.error)) << c.name << ": " << got.error().text;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    ASSERT_EQ(got->points.size(), c.points.size()) << c.name;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      if (c.name == "explicit zone 0") {
        EXPECT_NEAR(got->points[k][0], -3.0, 1e-9) << c.name;  // on the central meridian −3°
      } else {
        expect_near(got->points[k], c.points[k], c.name);
      }
    }
  }
}

TEST(TracksRead, TakesOptionsThatAreNotConst) {
  // A caller's own options, as a command decodes them: the call names only the route reader
  // (it once met the record readers' `read(const json::Value&, TrackOptions&)` as well).
  TempDir dir;
  write_file(dir / "a.kml", point_kml);
  TrackOptions options = auto_options;
  auto got = read_route(dir / "a.kml", options);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->points, (std::vector<Position>{{1, 2}}));
}

TEST(TracksRead, DrawsDxfArcsInTheChosenSystem) {
  // A segment of 1000 m in zone 7 with a bulge: 1 is a half circle, every position converted,
  // the middle one 500 m south of the chord's midpoint; 1e308 is a full turn, whose circle would
  // lie far beyond the Earth, so the segment stays straight.
  struct BendCase {
    std::string_view bulge;
    std::size_t positions;
  };
  const crs::Conversion convert(gauss_kruger(7, DatumName::sk42));
  const auto [lon, lat] = convert(7412500, 6170500);
  for (const BendCase& c : {BendCase{"1", 91}, BendCase{"1e308", 2}}) {
    TempDir dir;
    write_file(dir / "bend.dxf", "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n70\n0\n10\n7412000\n20\n6171000\n42\n" +
                                     std::string(c.bulge) + "\n10\n7413000\n20\n6171000\n0\nENDSEC\n0\nEOF\n");
    auto got = read_route(dir / "bend.dxf", gk(std::nullopt));
    ASSERT_TRUE(got) << c.bulge << ": " << got.error().text;
    ASSERT_EQ(got->lines.size(), 1u) << c.bulge;
    ASSERT_EQ(got->lines[0].size(), c.positions) << c.bulge;
    if (c.positions == 91) expect_near(got->lines[0][45], {lon, lat}, "middle of the arc");
  }
}

TEST(TracksRead, NamesTheRouteAfterTheFile) {
  TempDir dir;
  write_file(dir / "plan.dxf", dxf_points({{7412345.6, 6171234.5}}));
  auto got = read_route(dir / "plan.dxf", gk(7));
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->id, "");
  EXPECT_EQ(got->name, "plan");
  EXPECT_EQ(got->source, "plan.dxf");

  write_file(dir / "a.b.kml", line_kml);
  auto dotted = read_route(dir / "a.b.kml", auto_options);
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->name, "a.b");
  EXPECT_EQ(dotted->lines, (std::vector<Polyline>{{{37.6, 55.7}, {37.7, 55.8}}}));
}

TEST(TracksRead, ConvertsLinesAndPointsOfGaussKruger) {
  TempDir dir;
  write_file(dir / "net.dxf",
             "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n7412345.6\n20\n6171234.5\n11\n7412345.6\n21\n6171234.5\n0\nENDSEC\n");
  auto got = read_route(dir / "net.dxf", gk(std::nullopt));
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_EQ(got->lines.size(), 1u);
  expect_near(got->lines[0][0], sk42_zone7, "line start");
  expect_near(got->lines[0][1], sk42_zone7, "line end");
}

TEST(TracksRead, Kmz) {
  struct KmzCase {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<Position> points;
    std::string_view error = "";
  };
  const KmzCase cases[] = {
      {"KML after an image", {{"images/a.png", "\x89PNG"}, {"doc.KML", point_kml}}, {{1, 2}}},
      {"first of two KML entries", {{"a.kml", point_kml}, {"b.kml", line_kml}}, {{1, 2}}},
      {"no KML entry", {{"a.txt", "x"}}, {}, "В архиве KMZ нет файла KML."},
  };
  for (const KmzCase& c : cases) {
    TempDir dir;
    write_zip(dir / "route.Kmz", c.entries);
    auto got = read_route(dir / "route.Kmz", auto_options);
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    EXPECT_EQ(got->points, c.points) << c.name;
    EXPECT_EQ(got->source, "route.Kmz");
  }

  TempDir dir;
  write_file(dir / "broken.kmz", "PK not really");
  auto broken = read_route(dir / "broken.kmz", auto_options);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text.starts_with("Архив KMZ не читается: ")) << broken.error().text;
}

TEST(TracksRead, RefusesAnEntryThatInflatesBeyondTheCap) {
  TempDir dir;
  const std::string big = "<kml>" + std::string(3 << 20, ' ') + "</kml>";  // 3 MiB of blanks, a few KiB zipped
  write_zip(dir / "bomb.kmz", {{"doc.kml", big}});
  std::string archive = testing::read_file(dir / "bomb.kmz");
  ASSERT_LT(archive.size(), 100000u);
  auto refused = kmz_kml(archive, 1 << 20);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TrackError::Kind::io);
  EXPECT_TRUE(refused.error().text.starts_with("Файл не читается: ")) << refused.error().text;
  auto fits = kmz_kml(archive, 4 << 20);
  ASSERT_TRUE(fits) << fits.error().text;
  EXPECT_EQ(fits->size(), big.size());
}

TEST(TracksRead, RefusesAFileBeyondTheCap) {
  TempDir dir;
  const auto path = dir / "huge.kml";
  write_file(path, "");
  // A sparse file: no disk space, but the size of a file too big to read whole.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(max_file_bytes + 1)), 0);
  auto got = read_route(path, auto_options);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, TrackError::Kind::io);
  EXPECT_TRUE(got.error().text.starts_with("Файл не читается: ")) << got.error().text;
}

TEST(TracksRead, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // Opening a named pipe for reading waits for a writer: a pipe named like a route or its
  // sidecar must be refused at once, like a folder.
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.kml").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "a.prj").c_str(), 0600), 0);
  write_file(dir / "a.shp", "");
  std::filesystem::create_directory(dir / "folder.dxf");
  for (const char* name : {"pipe.kml", "a.shp", "folder.dxf"}) {
    auto got = read_route(dir / name, wgs84_options);
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error().kind, TrackError::Kind::io) << name;
    EXPECT_TRUE(got.error().text.starts_with("Файл не читается: ")) << name << ": " << got.error().text;
  }
}

// A minimal shapefile holding one point.
std::string one_point_shp(double x, double y) {
  std::string s(100, '\0');
  s[2] = 0x27, s[3] = 0x0A;
  auto put = [&](std::uint64_t v, int bytes, bool big) {
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * (big ? bytes - 1 - k : k))) & 0xFF);
  };
  put(1, 4, true);
  put(10, 4, true);
  put(1, 4, false);
  put(std::bit_cast<std::uint64_t>(x), 8, false);
  put(std::bit_cast<std::uint64_t>(y), 8, false);
  return s;
}

const char* zone7_prj =
    R"(PROJCS["Pulkovo 1942 / Gauss-Kruger zone 7",GEOGCS["Pulkovo 1942",DATUM["Pulkovo_1942",SPHEROID["Krassowsky 1940",6378245,298.3,AUTHORITY["EPSG","7024"]],AUTHORITY["EPSG","6284"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4284"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",1],PARAMETER["false_easting",7500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AUTHORITY["EPSG","28407"]])";

TEST(TracksRead, ShapefileSidecar) {
  {
    TempDir dir;  // projinfo EPSG:28407 -o WKT1_GDAL beside A.SHP, found as A.prj
    write_file(dir / "A.SHP", one_point_shp(7412345.6, 6171234.5));
    write_file(dir / "A.prj", zone7_prj);
    auto got = read_route(dir / "A.SHP", auto_options);
    ASSERT_TRUE(got) << got.error().text;
    ASSERT_EQ(got->points.size(), 1u);
    expect_near(got->points[0], sk42_zone7, "A.SHP");
  }
  {
    TempDir dir;
    write_file(dir / "a.shp", one_point_shp(37.6, 55.7));
    auto got = read_route(dir / "a.shp", auto_options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, TrackError::Kind::need_crs);
    EXPECT_EQ(got.error().text, "В файле «a.shp» нет сведений о системе координат — укажите её.");
  }
  {
    TempDir dir;  // a refused sidecar ends the call whatever the choice
    write_file(dir / "a.shp", one_point_shp(37.6, 55.7));
    write_file(dir / "a.prj", R"(GEOGCS["x",DATUM["x"]])");
    auto got = read_route(dir / "a.shp", wgs84_options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "Файл .prj: Система координат не распознана: в .prj нет эллипсоида");
  }
  {
    TempDir dir;  // the sidecar is read and then not used with "wgs84"
    write_file(dir / "a.shp", one_point_shp(37.6, 55.7));
    write_file(dir / "a.prj", zone7_prj);
    auto got = read_route(dir / "a.shp", wgs84_options);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->points, (std::vector<Position>{{37.6, 55.7}}));
  }
}

TEST(TracksGaussKruger, ZonesCarryTheDatumRows) {
  auto from_text = crs::Crs::from_proj(
      "+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass "
      "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs");
  ASSERT_TRUE(from_text);
  EXPECT_EQ(gauss_kruger(7, DatumName::sk42), *from_text);
  auto sk95 = crs::Crs::from_proj("+proj=tmerc +lon_0=39 +x_0=7500000 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22");
  EXPECT_EQ(gauss_kruger(7, DatumName::sk95), *sk95);
  crs::Crs zone0 = gauss_kruger(0, DatumName::gsk2011);
  EXPECT_EQ(zone0.tm->lon_0, -3);
  EXPECT_EQ(zone0.tm->x_0, 500000);
  EXPECT_EQ(zone_of_easting(7512345.6), 7u);
  EXPECT_EQ(zone_of_easting(512345.6), std::nullopt);
  EXPECT_EQ(zone_of_easting(60999999), 60u);
  EXPECT_EQ(zone_of_easting(61000000), std::nullopt);
}

}  // namespace
}  // namespace olvix::tracks
