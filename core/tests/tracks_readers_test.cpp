#include <bit>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "olvix/core/json.hpp"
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
      // An empty element holds no tuples and does not swallow the element after it.
      {"empty coordinates before a ring",
       "<Polygon><outerBoundaryIs><LinearRing><coordinates/></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing>"
       "<coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing></innerBoundaryIs></Polygon>",
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}},
      {"empty coordinates with a blank", "<Point><coordinates /></Point>" + placemark("Point", "5,6"), {}, {{5, 6}}},
      {"empty coordinates last", "<kml><Placemark><Point><coordinates/></Point></Placemark></kml>", {}, {}},
      {"empty coordinates with attributes", "<LineString><coordinates id=\"a\"/></LineString>", {}, {}},
      // XML prefixes before the local name, on every tag the reader looks at.
      {"kml prefixes",
       "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Placemark><kml:Point><kml:coordinates>37.6,55.7"
       "</kml:coordinates></kml:Point></kml:Placemark><kml:Placemark><kml:LineString><kml:coordinates>1,2 3,4"
       "</kml:coordinates></kml:LineString></kml:Placemark></kml:kml>",
       {{{1, 2}, {3, 4}}}, {{37.6, 55.7}}},
      {"prefixed ring after a prefixed point",
       "<kml:Point><kml:coordinates>5,6</kml:coordinates></kml:Point><kml:Polygon><kml:outerBoundaryIs><KML:LINEARRING>"
       "<KML:COORDINATES>0,0 1,0 1,1 0,0</KML:COORDINATES></KML:LINEARRING></kml:outerBoundaryIs></kml:Polygon>",
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{5, 6}}},
      {"prefix of 200 characters",
       "<" + std::string(200, 'p') + ":LineString><" + std::string(200, 'p') + ":coordinates>1,2 3,4</" +
           std::string(200, 'p') + ":coordinates></" + std::string(200, 'p') + ":LineString>",
       {{{1, 2}, {3, 4}}}, {}},
      {"prefixed opening without closing", "<kml:LineString><kml:coordinates>1,2 3,4", {}, {}, "Битый KML"},
      {"colon without prefix is no tag", "<:coordinates>1,2 3,4</:coordinates>", {}, {}},
      {"image footprint yields nothing",
       "<GroundOverlay><gx:LatLonQuad><coordinates>1,2 3,2 3,4 1,4</coordinates></gx:LatLonQuad></GroundOverlay>" +
           placemark("LineString", "5,6 7,8") + placemark("Point", "9,9"),
       {{{5, 6}, {7, 8}}}, {{9, 9}}},
      {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><kml>" + placemark("LineString", "1,2 3,4") + "</kml>",
       {{{1, 2}, {3, 4}}}, {}},
      {"byte order mark alone", "\xEF\xBB\xBF", {}, {}},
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
      {"byte order mark", "\xEF\xBB\xBF{\"type\":\"Point\",\"coordinates\":[37.6,55.7]}", {}, {{37.6, 55.7}}},
      {"byte order mark alone", "\xEF\xBB\xBF", {}, {}, "GeoJSON не разобрать: "},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{\"type\":\"Point\",\"coordinates\":[1,2]}", {}, {},
       "GeoJSON не разобрать: "},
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

// An LWPOLYLINE of vertices (x, y, bulge text; empty: no group 42) with the given code-70 flags.
struct Vertex {
  double x, y;
  std::string_view bulge;
};
std::string lwpolyline(std::string_view flags, std::initializer_list<Vertex> vertices) {
  std::string s = "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(vertices.size()) + "\n70\n" + std::string(flags) + "\n";
  for (const Vertex& v : vertices) {
    s += "10\n" + json::number_text(v.x) + "\n20\n" + json::number_text(v.y) + "\n";
    if (!v.bulge.empty()) s += "40\n0\n41\n0\n42\n" + std::string(v.bulge) + "\n";
  }
  return s;
}

std::string polyline(std::string_view flags, std::initializer_list<Vertex> vertices) {
  std::string s = "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n" + std::string(flags) + "\n";
  for (const Vertex& v : vertices) {
    s += "0\nVERTEX\n8\n0\n10\n" + json::number_text(v.x) + "\n20\n" + json::number_text(v.y) + "\n30\n0\n";
    if (!v.bulge.empty()) s += "42\n" + std::string(v.bulge) + "\n";
  }
  return s + "0\nSEQEND\n8\n0\n";
}

// A mesh POLYLINE as CAD tools write one: vertex records (flag 192 or 64) and, for a polyface
// mesh, face records (flag 128) whose position groups are zero.
std::string mesh_polyline(int flags) {
  std::string s = "0\nPOLYLINE\n66\n1\n10\n0\n20\n0\n30\n0\n70\n" + std::to_string(flags) + "\n71\n4\n72\n1\n";
  for (const char* xy : {"10\n5\n20\n5", "10\n6\n20\n5", "10\n6\n20\n6", "10\n5\n20\n6"})
    s += std::string("0\nVERTEX\n") + xy + "\n30\n1\n70\n192\n";
  s += "0\nVERTEX\n10\n0\n20\n0\n30\n0\n70\n128\n71\n1\n72\n2\n73\n3\n74\n4\n";
  return s + "0\nSEQEND\n";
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
      // Bulges that leave the segment straight.
      {"bulge 0", dxf_text(lwpolyline("0", {{0, 0, "0"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge not-a-number", dxf_text(lwpolyline("0", {{0, 0, "nan"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge infinite", dxf_text(lwpolyline("0", {{0, 0, "-inf"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge 1e308 is a full turn", dxf_text(lwpolyline("0", {{0, 0, "1e308"}, {10, 0, "-1e308"}, {20, 0, ""}})),
       {{{0, 0}, {10, 0}, {20, 0}}}, {}},
      {"bulge 1e17 is a full turn", dxf_text(lwpolyline("0", {{0, 0, "1e17"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge unreadable", dxf_text(lwpolyline("0", {{0, 0, "1,5"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge of a zero-length segment", dxf_text(lwpolyline("0", {{0, 0, "1"}, {0, 0, ""}, {10, 0, ""}})),
       {{{0, 0}, {0, 0}, {10, 0}}}, {}},
      {"bulge flatter than one step", dxf_text(lwpolyline("0", {{0, 0, "0.008"}, {10, 0, ""}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge of an open polyline's last vertex", dxf_text(lwpolyline("0", {{0, 0, ""}, {10, 0, "1"}})), {{{0, 0}, {10, 0}}}, {}},
      {"bulge before any vertex", dxf_text("0\nLWPOLYLINE\n42\n1\n10\n0\n20\n0\n10\n10\n20\n0\n"), {{{0, 0}, {10, 0}}}, {}},
      {"bulge of a vertex whose x is unreadable",
       dxf_text("0\nLWPOLYLINE\n10\n0\n20\n0\n10\nx\n42\n1\n10\n10\n20\n0\n"), {{{0, 0}, {10, 0}}}, {}},
      {"polyline bulge of a zero-length segment",
       dxf_text("0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n1\n42\n-1\n0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n"), {{{1, 1}, {1, 1}}}, {}},
      // A closed polyline whose last vertex already is its first is not closed again.
      {"closed lwpolyline ending at its first", dxf_text(lwpolyline("1", {{0, 0, ""}, {1, 0, ""}, {1, 1, ""}, {0, 0, ""}})),
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {}},
      {"closed polyline ending at its first",
       dxf_text("0\nPOLYLINE\n70\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nVERTEX\n10\n3\n20\n1\n0\nVERTEX\n"
                "10\n1\n20\n1\n0\nSEQEND\n"),
       {{{1, 1}, {2, 2}, {3, 1}, {1, 1}}}, {}},
      {"closed lwpolyline of two with a straight way back", dxf_text(lwpolyline("1", {{0, 0, ""}, {10, 0, "0"}})),
       {{{0, 0}, {10, 0}}}, {}},
      // Meshes are surfaces: their vertices and faces yield nothing; the scan goes on after them.
      {"polygon mesh", dxf_text(mesh_polyline(16) + "0\nLINE\n10\n1\n20\n2\n11\n3\n21\n4\n"), {{{1, 2}, {3, 4}}}, {}},
      {"polyface mesh", dxf_text(mesh_polyline(64) + "0\nPOINT\n10\n5\n20\n6\n"), {}, {{5, 6}}},
      {"closed polyface mesh", dxf_text(mesh_polyline(65)), {}, {}},
      {"mesh flag without vertices", dxf_text("0\nPOLYLINE\n70\n16\n0\nSEQEND\n0\nPOINT\n10\n5\n20\n6\n"), {}, {{5, 6}}},
      {"mesh flag at the end of the file", "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n70\n64\n0\nVERTEX\n10\n1\n20\n1\n", {}, {}},
      {"3D polyline is a line", dxf_text("0\nPOLYLINE\n70\n8\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nSEQEND\n"),
       {{{1, 1}, {2, 2}}}, {}},
      {"byte order mark", "\xEF\xBB\xBF" + dxf_text("0\nPOINT\n10\n1\n20\n2\n"), {}, {{1, 2}}},
      {"byte order mark alone", "\xEF\xBB\xBF", {}, {}, "Это не текстовый DXF."},
  };
  for (const ReaderCase& c : cases) check(c, dxf(c.input));
}

// Arcs drawn from bulges: the polyline runs from the first vertex to the last through points on
// the circle a GIS draws for the same file, never more than 2° of the circle apart.
struct ArcCase {
  std::string_view name;
  std::string entity;
  Position centre;
  double radius;
  std::vector<std::pair<std::size_t, Position>> at;  // positions that fall on a step exactly
  std::vector<Position> near;                        // points on the arc within half a step of a position
  std::size_t positions;
  Position last;
  std::size_t straight = 0;  // leading segments that are chords of the circle, not steps
};

TEST(TracksDxf, DrawsBulgesAsArcs) {
  const double quarter = std::tan(std::numbers::pi / 8);  // 90° of sweep
  const double r = std::sqrt(50.0);
  const ArcCase cases[] = {
      // Counter-clockwise from (0,0) to (10,0): the half circle below the chord, and above it
      // clockwise.
      {"lwpolyline bulge 1", lwpolyline("0", {{0, 0, "1"}, {10, 0, ""}}), {5, 0}, 5, {{45, {5, -5}}}, {}, 91, {10, 0}},
      {"lwpolyline bulge -1", lwpolyline("0", {{0, 0, "-1"}, {10, 0, ""}}), {5, 0}, 5, {{45, {5, 5}}}, {}, 91, {10, 0}},
      {"polyline vertex bulge 1", polyline("0", {{0, 0, "1"}, {10, 0, ""}}), {5, 0}, 5, {{45, {5, -5}}}, {}, 91, {10, 0}},
      {"polyline vertex bulge -1", polyline("0", {{0, 0, "-1"}, {10, 0, ""}}), {5, 0}, 5, {{45, {5, 5}}}, {}, 91, {10, 0}},
      {"quarter circle", lwpolyline("0", {{0, 0, json::number_text(quarter)}, {10, 0, ""}}), {5, 5}, r, {}, {{5, 5 - r}}, 46,
       {10, 0}},
      // Three quarters of a turn clockwise round the same circle, over its top.
      {"bulge beyond a half turn", lwpolyline("0", {{0, 0, json::number_text(-1 / quarter)}, {10, 0, ""}}), {5, 5}, r, {},
       {{5 - r, 5}, {5, 5 + r}, {5 + r, 5}}, 136, {10, 0}},
      // Two half circles closed by the second vertex's bulge: a circle, as CAD draws one.
      {"closed lwpolyline of two", lwpolyline("1", {{0, 0, "1"}, {10, 0, "1"}}), {5, 0}, 5, {{45, {5, -5}}, {135, {5, 5}}}, {},
       181, {0, 0}},
      // Its vertices lie on the circle of the arc back from (10,10) to (0,0).
      {"closing segment of a closed polyline", polyline("1", {{0, 0, ""}, {10, 0, ""}, {10, 10, "1"}}), {5, 5}, r,
       {{47, {0, 10}}}, {}, 93, {0, 0}, 2},
      // A drawing in metres of a Gauss–Krüger zone: the same shape far from the origin.
      {"large coordinates", lwpolyline("0", {{7412345.5, 6171234.5, "1"}, {7413345.5, 6171234.5, ""}}),
       {7412845.5, 6171234.5}, 500, {{45, {7412845.5, 6170734.5}}}, {}, 91, {7413345.5, 6171234.5}},
  };
  for (const ArcCase& c : cases) {
    auto got = dxf(dxf_text(c.entity));
    ASSERT_TRUE(got) << c.name << ": " << got.error().text;
    ASSERT_EQ(got->lines.size(), 1u) << c.name;
    const Polyline& line = got->lines.front();
    ASSERT_EQ(line.size(), c.positions) << c.name;
    EXPECT_EQ(line.back(), c.last) << c.name;
    const double tolerance = 1e-9 * c.radius;
    // The chords of 1° and of 2° of the circle.
    const double half_step = 2 * c.radius * std::sin(std::numbers::pi / 360) * (1 + 1e-9);
    const double step = 2 * c.radius * std::sin(std::numbers::pi / 180) * (1 + 1e-9);
    for (const auto& [k, want] : c.at) {
      EXPECT_NEAR(line[k][0], want[0], tolerance) << c.name << " at " << k;
      EXPECT_NEAR(line[k][1], want[1], tolerance) << c.name << " at " << k;
    }
    for (const Position& want : c.near) {
      double nearest = INFINITY;
      for (const Position& p : line) nearest = std::min(nearest, std::hypot(p[0] - want[0], p[1] - want[1]));
      EXPECT_LT(nearest, half_step) << c.name << ": nothing near " << want[0] << ", " << want[1];
    }
    for (std::size_t k = 0; k < line.size(); ++k)
      EXPECT_NEAR(std::hypot(line[k][0] - c.centre[0], line[k][1] - c.centre[1]), c.radius, tolerance) << c.name << " at " << k;
    // A step spans at most 2° of the circle.
    for (std::size_t k = c.straight; k + 1 < line.size(); ++k)
      EXPECT_LE(std::hypot(line[k + 1][0] - line[k][0], line[k + 1][1] - line[k][1]), step) << c.name << " at " << k;
  }
}

TEST(TracksDxf, KeepsStraightSegmentsBesideArcs) {
  // A vertex without a bulge after one with: only the bulged segment bends.
  auto got = dxf(dxf_text(lwpolyline("0", {{0, 0, ""}, {10, 0, "1"}, {20, 0, ""}, {30, 0, ""}})));
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_EQ(got->lines.size(), 1u);
  const Polyline& line = got->lines.front();
  ASSERT_EQ(line.size(), 93u);
  EXPECT_EQ(line[0], (Position{0, 0}));
  EXPECT_EQ(line[1], (Position{10, 0}));
  EXPECT_EQ(line[91], (Position{20, 0}));
  EXPECT_EQ(line[92], (Position{30, 0}));
  for (std::size_t k = 2; k < 91; ++k) EXPECT_LT(line[k][1], 0) << k;
}

}  // namespace
}  // namespace olvix::tracks
