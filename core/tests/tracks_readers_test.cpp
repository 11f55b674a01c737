#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "olvix/core/tracks/dxf.hpp"
#include "olvix/core/tracks/geojson.hpp"
#include "olvix/core/tracks/kml.hpp"
#include "olvix/core/tracks/shp.hpp"

namespace olvix::tracks {
namespace {

using Lines = std::vector<Polyline>;
using Points = std::vector<Position>;

struct ReaderCase {
  std::string_view name;
  std::string input;
  Lines lines;
  Points points;
  std::string_view error = "";  // non-empty: refused with this text
};

void check(const ReaderCase& c, const std::expected<Raw, TrackError>& got) {
  if (!c.error.empty()) {
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().kind, TrackError::Kind::invalid) << c.name;
    EXPECT_EQ(got.error().text.substr(0, c.error.size()), c.error) << c.name;
    return;
  }
  ASSERT_TRUE(got) << c.name << ": " << got.error().text;
  EXPECT_EQ(got->lines, c.lines) << c.name;
  EXPECT_EQ(got->points, c.points) << c.name;
}

// ---- KML ----

std::string placemark(std::string_view geometry, std::string_view coordinates) {
  return "<Placemark><" + std::string(geometry) + "><coordinates>" + std::string(coordinates) + "</coordinates></" +
         std::string(geometry) + "></Placemark>";
}

TEST(TracksKml, MatchesTable) {
  const ReaderCase cases[] = {
      {"capital tags", "<KML><LINESTRING><COORDINATES>1,2 3,4</COORDINATES></LINESTRING></KML>", {{{1, 2}, {3, 4}}}, {}},
      {"point then line", placemark("Point", "37.6,55.7") + placemark("LineString", "1,2 3,4"), {{{1, 2}, {3, 4}}}, {{37.6, 55.7}}},
      {"line of one tuple", placemark("LineString", "1,2"), {}, {}},
      {"altitude ignored", placemark("LineString", "37.6,55.7,120 37.7,55.8,130"), {{{37.6, 55.7}, {37.7, 55.8}}}, {}},
      {"semicolon tuple skipped", placemark("Point", "37.6;55.7"), {}, {}},
      {"blank after comma splits", placemark("Point", "37.6, 55.7"), {}, {}},
      {"line breaks and tabs", placemark("LineString", "\n\t1,2\r\n 3,4\n"), {{{1, 2}, {3, 4}}}, {}},
      {"no-break space separates", placemark("LineString", "1,2\u00A03,4"), {{{1, 2}, {3, 4}}}, {}},
      {"multigeometry", "<MultiGeometry>" + placemark("Point", "5,6") + placemark("LineString", "1,2 3,4") + "</MultiGeometry>",
       {{{1, 2}, {3, 4}}}, {{5, 6}}},
      {"polygon rings are lines",
       "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs></Polygon>",
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}},
      {"no geometry tag is a line", "<coordinates>1,2 3,4</coordinates>", {{{1, 2}, {3, 4}}}, {}},
      {"coordinates attribute", "<LineString><coordinates id=\"a\">1,2 3,4</coordinates></LineString>", {{{1, 2}, {3, 4}}}, {}},
      {"signed and exponent", placemark("Point", "-1.5e1,+2"), {}, {{-15, 2}}},
      {"comma decimal skipped", placemark("Point", "37,6,55,7"), {}, {{37, 6}}},
      // Beyond the range of a double: too small is zero and too large is infinity, however
      // the digits and the exponent share the magnitude.
      {"underflow without exponent", placemark("Point", "0." + std::string(400, '0') + "1,-0." + std::string(400, '0') + "1"),
       {}, {{0.0, -0.0}}},
      {"overflow with negative exponent", placemark("Point", "1" + std::string(400, '0') + "e-10,2"), {},
       {{std::numeric_limits<double>::infinity(), 2}}},
      {"underflow by exponent", placemark("Point", "12e-400,1e400"), {}, {{0.0, std::numeric_limits<double>::infinity()}}},
      {"not-a-number with a payload skipped", placemark("Point", "nan(1),2"), {}, {}},
      {"no coordinates", "<kml><Document/></kml>", {}, {}},
      {"opening tag without closing", "<LineString><coordinates>1,2 3,4", {}, {}, "Битый KML"},
      {"opening tag without >", "<LineString><coordinates", {}, {}, "Битый KML"},
  };
  for (const ReaderCase& c : cases) check(c, kml(c.input));
}

// ---- GeoJSON ----

TEST(TracksGeojson, MatchesTable) {
  const ReaderCase cases[] = {
      {"collection of point and polygon with a hole",
       R"({"type":"FeatureCollection","features":[
            {"type":"Feature","geometry":{"type":"Point","coordinates":[37.6,55.7]}},
            {"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]],[[0.2,0.2],[0.4,0.2],[0.2,0.4],[0.2,0.2]]]}}]})",
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{0.2, 0.2}, {0.4, 0.2}, {0.2, 0.4}, {0.2, 0.2}}}, {{37.6, 55.7}}},
      {"null geometry", R"({"type":"Feature","geometry":null})", {}, {}},
      {"line of one position dropped", R"({"type":"LineString","coordinates":[[1,2]]})", {}, {}},
      {"altitude ignored", R"({"type":"Point","coordinates":[37.6,55.7,120]})", {}, {{37.6, 55.7}}},
      {"text coordinate skipped", R"({"type":"MultiPoint","coordinates":[["37.6",55.7],[1,2]]})", {}, {{1, 2}}},
      {"top-level array", R"([{"type":"Point","coordinates":[1,2]}])", {}, {}},
      {"type names exact", R"({"type":"point","coordinates":[1,2]})", {}, {}},
      {"multilinestring", R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6]]]})", {{{1, 2}, {3, 4}}}, {}},
      {"multipolygon", R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,1]]],7,[[[2,2],[3,3]]]]})", {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}, {}},
      {"geometry collection", R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2]},{"type":"LineString","coordinates":[[1,2],[3,4]]}]})",
       {{{1, 2}, {3, 4}}}, {{1, 2}}},
      {"crs member ignored", R"({"type":"Point","crs":{"type":"name"},"coordinates":[7500000,6200000]})", {}, {{7500000, 6200000}}},
      {"not JSON", "{\"type\":", {}, {}, "GeoJSON не разобрать: "},
  };
  for (const ReaderCase& c : cases) check(c, geojson::parse(c.input));
}

TEST(TracksGeojson, RefusesDeepNestingWithoutOverflowingTheStack) {
  std::string deep = R"({"type":"GeometryCollection","geometries":)";
  for (int level = 0; level < 100000; ++level) deep += '[';
  for (int level = 0; level < 100000; ++level) deep += ']';
  deep += '}';
  auto got = geojson::parse(deep);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text.starts_with("GeoJSON не разобрать: ")) << got.error().text;

  // Nesting within the limit is read.
  std::string nested = R"({"type":"Point","coordinates":[1,2]})";
  for (int level = 0; level < 60; ++level) nested = R"({"type":"Feature","geometry":)" + nested + "}";
  auto ok = geojson::parse(nested);
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_EQ(ok->points, (Points{{1, 2}}));
}

// ---- Shapefile: a byte builder instead of binary fixtures ----

void put_be32(std::string& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((u >> shift) & 0xFF);
}
void put_le32(std::string& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}
void put_f64(std::string& out, double v) {
  auto u = std::bit_cast<std::uint64_t>(v);
  for (int shift = 0; shift <= 56; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

struct Shp {
  std::string bytes;
  Shp() {
    put_be32(bytes, 9994);
    bytes.resize(100, '\0');
  }
  // A record whose stated length is the content's, unless `stated_words` says otherwise.
  Shp& record(const std::string& content, std::optional<std::int32_t> stated_words = std::nullopt) {
    put_be32(bytes, 1);
    put_be32(bytes, stated_words.value_or(static_cast<std::int32_t>(content.size() / 2)));
    bytes += content;
    return *this;
  }
};

std::string shape_point(std::int32_t type, double x, double y) {
  std::string c;
  put_le32(c, type);
  put_f64(c, x);
  put_f64(c, y);
  if (type == 11) put_f64(c, 100), put_f64(c, 0);
  return c;
}

std::string shape_parts(std::int32_t type, const std::vector<Polyline>& parts, std::optional<std::int32_t> point_count = {}) {
  std::string c;
  put_le32(c, type);
  for (int k = 0; k < 4; ++k) put_f64(c, 0);  // bounding box, not read
  std::int32_t total = 0;
  for (const auto& part : parts) total += static_cast<std::int32_t>(part.size());
  put_le32(c, static_cast<std::int32_t>(parts.size()));
  put_le32(c, point_count.value_or(total));
  std::int32_t start = 0;
  for (const auto& part : parts) {
    put_le32(c, start);
    start += static_cast<std::int32_t>(part.size());
  }
  for (const auto& part : parts)
    for (const auto& p : part) put_f64(c, p[0]), put_f64(c, p[1]);
  if (type == 15 || type == 13) {
    put_f64(c, 0), put_f64(c, 0);
    for (std::int32_t k = 0; k < total; ++k) put_f64(c, 5);  // Z values, not read
  }
  return c;
}

std::string shape_multipoint(const Points& points, std::optional<std::int32_t> count = {}) {
  std::string c;
  put_le32(c, 8);
  for (int k = 0; k < 4; ++k) put_f64(c, 0);
  put_le32(c, count.value_or(static_cast<std::int32_t>(points.size())));
  for (const auto& p : points) put_f64(c, p[0]), put_f64(c, p[1]);
  return c;
}

std::string shape_type(std::int32_t type) {
  std::string c;
  put_le32(c, type);
  c.resize(44, '\0');
  return c;
}

TEST(TracksShp, MatchesTable) {
  const Polyline ring1{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, ring2{{2, 2}, {3, 2}, {2, 3}, {2, 2}};
  std::string cut = Shp().record(shape_point(1, 1, 2)).record(shape_parts(3, {{{5, 6}, {7, 8}}})).bytes;
  cut.resize(cut.size() - 3);
  std::string wrong_code = Shp().bytes;
  wrong_code[3] = 0x0B;
  std::string huge_parts = shape_parts(3, {{{1, 1}, {2, 2}}});
  // Claims two billion parts and points in a record of a few bytes.
  huge_parts.replace(36, 8, std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8));
  // Overlapping parts: starts 0, 2, 0 re-read the same points.
  std::string overlapping;
  put_le32(overlapping, 3);
  overlapping.append(32, '\0');
  put_le32(overlapping, 3);
  put_le32(overlapping, 4);
  put_le32(overlapping, 0), put_le32(overlapping, 2), put_le32(overlapping, 0);
  for (double v : {1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0}) put_f64(overlapping, v);

  const ReaderCase cases[] = {
      {"points, null shape and pointz",
       Shp().record(shape_point(1, 37.6, 55.7)).record(shape_type(0).substr(0, 4)).record(shape_point(11, 1, 2)).bytes, {},
       {{37.6, 55.7}, {1, 2}}},
      {"polygonz with two rings", Shp().record(shape_parts(15, {ring1, ring2})).bytes, {ring1, ring2}, {}},
      {"polyline part of one point dropped", Shp().record(shape_parts(3, {{{1, 1}}, {{2, 2}, {3, 3}}})).bytes, {{{2, 2}, {3, 3}}}, {}},
      {"multipoint", Shp().record(shape_multipoint({{1, 2}, {3, 4}})).bytes, {}, {{1, 2}, {3, 4}}},
      {"multipoint of negative count", Shp().record(shape_multipoint({{1, 2}}, -1)).bytes, {}, {}},
      {"last record cut short keeps the ones before", cut, {}, {{1, 2}}},
      {"negative record length ends reading", Shp().record(shape_point(1, 1, 2)).record(shape_point(1, 3, 4), -4).bytes, {}, {{1, 2}}},
      {"huge counts bounded by the file", Shp().record(huge_parts).bytes, {}, {}},
      {"overlapping parts each read from their start", Shp().record(overlapping).bytes,
       {{{1, 1}, {2, 2}}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}}, {}},
      {"point count limits parts", Shp().record(shape_parts(3, {{{1, 1}, {2, 2}, {3, 3}}}, 2)).bytes, {{{1, 1}, {2, 2}}}, {}},
      {"empty file body", Shp().bytes, {}, {}},
      {"99 bytes", Shp().bytes.substr(0, 99), {}, {}, "Это не шейп-файл (.shp)."},
      {"wrong file code", wrong_code, {}, {}, "Это не шейп-файл (.shp)."},
      {"multipatch", Shp().record(shape_type(31)).bytes, {}, {}, "Тип фигур 31 в шейп-файле не поддерживается."},
      {"negative type", Shp().record(shape_type(-7)).bytes, {}, {}, "Тип фигур -7 в шейп-файле не поддерживается."},
  };
  for (const ReaderCase& c : cases) check(c, shp(c.input));
}

TEST(TracksShp, ReadsNoMorePositionsThanTheFileHolds) {
  // Every record claims two billion points and reads beyond its stated length into the
  // records after it, as far as the file goes: read record by record, that is quadratic in
  // the file's size. A file cannot hold more positions than it has 16-byte slots.
  std::string claim;
  put_le32(claim, 3);
  claim.append(32, '\0');
  put_le32(claim, 1);
  put_le32(claim, 0x7FFFFFFF);
  put_le32(claim, 0);
  Shp file;
  for (int record = 0; record < 1000; ++record) file.record(claim);
  auto got = shp(file.bytes);
  ASSERT_TRUE(got) << got.error().text;
  std::size_t positions = got->points.size();
  for (const Polyline& line : got->lines) positions += line.size();
  EXPECT_LE(positions, (file.bytes.size() - 100) / 16);
  ASSERT_FALSE(got->lines.empty());
  // The first record still reads all that follows it.
  EXPECT_EQ(got->lines.front().size(), (file.bytes.size() - 100 - 8 - claim.size()) / 16);
}

TEST(TracksShp, ReadsEachPartIndexAtMostOnce) {
  // Records of two billion empty parts each, whose part indexes run on through all the
  // records after them: read record by record, a few megabytes would take minutes.
  std::string claim;
  put_le32(claim, 3);
  claim.append(32, '\0');
  put_le32(claim, 0x7FFFFFFF);
  put_le32(claim, 0);
  Shp file;
  for (int record = 0; record < 40000; ++record) file.record(claim);
  auto got = shp(file.bytes);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_TRUE(got->lines.empty());
  EXPECT_TRUE(got->points.empty());
}

// ---- DXF ----

std::string dxf_text(std::string_view entities, std::string_view before = "") {
  return "0\nSECTION\n2\nHEADER\n0\nENDSEC\n" + std::string(before) + "0\nSECTION\n2\nENTITIES\n" + std::string(entities) +
         "0\nENDSEC\n0\nEOF\n";
}

TEST(TracksDxf, MatchesTable) {
  const ReaderCase cases[] = {
      {"line and point", dxf_text("0\nLINE\n8\n0\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n0\nPOINT\n10\n5\n20\n6\n"), {{{1, 2}, {3, 4}}}, {{5, 6}}},
      {"line without code 21", dxf_text("0\nLINE\n10\n1\n20\n2\n11\n3\n"), {}, {}},
      {"closed lwpolyline of three", dxf_text("0\nLWPOLYLINE\n90\n3\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"),
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}},
      {"closed lwpolyline of two", dxf_text("0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n1\n20\n0\n"), {{{0, 0}, {1, 0}}}, {}},
      {"lwpolyline flag 129 closes, 2 does not",
       dxf_text("0\nLWPOLYLINE\n70\n129\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n0\nLWPOLYLINE\n70\n2\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n"),
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{0, 0}, {1, 0}, {1, 1}}}, {}},
      {"polyline with vertices and seqend",
       dxf_text("0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nVERTEX\n10\n3\n20\n3\n0\nSEQEND\n"),
       {{{1, 1}, {2, 2}, {3, 3}}}, {}},
      {"closed polyline", dxf_text("0\nPOLYLINE\n70\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nVERTEX\n10\n3\n20\n3\n0\nSEQEND\n"),
       {{{1, 1}, {2, 2}, {3, 3}, {1, 1}}}, {}},
      {"vertex takes its last code 10", dxf_text("0\nPOLYLINE\n0\nVERTEX\n10\n9\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nSEQEND\n"),
       {{{1, 1}, {2, 2}}}, {}},
      {"blocks section ignored", dxf_text("0\nPOINT\n10\n1\n20\n2\n", "0\nSECTION\n2\nBLOCKS\n0\nPOINT\n10\n9\n20\n9\n0\nENDSEC\n"), {},
       {{1, 2}}},
      {"codes with blanks and CR LF", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n1.5\r\n 20\r\n-2\r\n  0\r\nENDSEC\r\n", {},
       {{1.5, -2}}},
      {"entity types exact", dxf_text("0\npoint\n10\n1\n20\n2\n"), {}, {}},
      {"code with two signs dropped", dxf_text("0\nPOINT\n10\n1\n20\n2\n+-0\nPOINT\n10\n5\n20\n6\n"), {}, {{1, 2}}},
      {"code with a plus sign", dxf_text("+0\nPOINT\n+10\n1\n+20\n2\n"), {}, {{1, 2}}},
      {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\x00", 22), {}, {},
       "Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII)."},
      {"one line", "SECTION", {}, {}, "Это не текстовый DXF."},
  };
  for (const ReaderCase& c : cases) check(c, dxf(c.input));
}

}  // namespace
}  // namespace olvix::tracks
