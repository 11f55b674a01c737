// A route file yields at most 2^24 positions, lines and points together; beyond that each reader
// refuses the file before the memory of the rest is spent. The files here are as small as the
// formats allow for that many positions, tens to hundreds of megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "olvix/core/tracks/dxf.hpp"
#include "olvix/core/tracks/geojson.hpp"
#include "olvix/core/tracks/kml.hpp"
#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/shp.hpp"

namespace olvix::tracks {
namespace {

const std::string refusal = "В файле больше 16 777 216 точек — разделите его на части.";

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t k = 0; k < count; ++k) out += piece;
  return out;
}

std::size_t positions(const Raw& raw) {
  std::size_t n = raw.points.size();
  for (const auto& line : raw.lines) n += line.size();
  return n;
}

void expect_refused(const std::expected<Raw, TrackError>& got, std::string_view what) {
  ASSERT_FALSE(got.has_value()) << what << ": accepted " << positions(*got) << " positions";
  EXPECT_EQ(got.error().kind, TrackError::Kind::invalid) << what;
  EXPECT_EQ(got.error().text, refusal) << what;
}

TEST(TracksPositionCap, KmlReadsTheCapAndRefusesOneMore) {
  static_assert(max_positions == 16'777'216);
  const std::string tuples = repeated("1,2 ", max_positions - 3);
  // A line of two tuples and one point besides the points: exactly the cap.
  const std::string exact = "<Point><coordinates>" + tuples + "</coordinates></Point>" +
                            "<LineString><coordinates>3,4 5,6</coordinates></LineString>" +
                            "<Point><coordinates>7,8</coordinates></Point>";
  auto got = kml(exact);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(positions(*got), max_positions);
  // A line of one tuple is dropped and so does not count; a line of two does.
  expect_refused(kml(exact + "<LineString><coordinates>9,9</coordinates></LineString>" +
                     "<LineString><coordinates>9,9 9,9</coordinates></LineString>"),
                 "one line more");
}

TEST(TracksPositionCap, GeojsonRefusesOneMore) {
  const std::string points = repeated("[1,2],", max_positions);
  expect_refused(geojson::parse(R"({"type":"MultiPoint","coordinates":[)" + points + "[3,4]]}"), "MultiPoint");
}

TEST(TracksPositionCap, DxfRefusesOneMore) {
  const std::string vertices = repeated("10\n1\n20\n2\n", max_positions + 1);
  expect_refused(dxf("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n" + vertices + "0\nENDSEC\n0\nEOF\n"), "LWPOLYLINE");
}

TEST(TracksPositionCap, DxfCountsArcPoints) {
  // Bulge 1 on every vertex: each segment a half circle of 90 steps, 89 positions between its
  // vertices. 186 414 vertices give 16 777 171 positions; 45 points fill the cap.
  constexpr std::size_t vertices = 186'414;
  static_assert(90 * vertices - 89 + 45 == max_positions);
  std::string text = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n";
  for (std::size_t k = 0; k < vertices; ++k) text += "10\n" + std::to_string(k) + "\n20\n0\n42\n1\n";
  text += repeated("0\nPOINT\n10\n1\n20\n2\n", 45);
  auto got = dxf(text + "0\nENDSEC\n0\nEOF\n");
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(positions(*got), max_positions);
  expect_refused(dxf(text + "0\nPOINT\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n"), "one point more");
  // The same vertices as a POLYLINE of VERTEX entities.
  std::string polyline = "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n";
  for (std::size_t k = 0; k < vertices; ++k) polyline += "0\nVERTEX\n10\n" + std::to_string(k) + "\n20\n0\n42\n1\n";
  polyline += "0\nSEQEND\n" + repeated("0\nPOINT\n10\n1\n20\n2\n", 46);
  expect_refused(dxf(polyline + "0\nENDSEC\n0\nEOF\n"), "POLYLINE");
}

void put_be32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (24 - 8 * k));
}
void put_le32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (8 * k));
}

// One MultiPoint record of `count` points at (1, 2).
std::string multipoint_shapefile(std::uint32_t count) {
  const std::size_t content = 40 + 16 * static_cast<std::size_t>(count);
  std::string out(100 + 8 + content, '\0');
  put_be32(out, 0, 9994);
  put_be32(out, 104, static_cast<std::uint32_t>(content / 2));
  put_le32(out, 108, 8);
  put_le32(out, 108 + 36, count);
  const double xy[2] = {1, 2};
  for (std::size_t k = 0; k < count; ++k) std::memcpy(out.data() + 108 + 40 + 16 * k, xy, 16);
  return out;
}

TEST(TracksPositionCap, ShapefileRefusesOneMore) {
  expect_refused(shp(multipoint_shapefile(max_positions + 1)), "MultiPoint");
}

}  // namespace
}  // namespace olvix::tracks
