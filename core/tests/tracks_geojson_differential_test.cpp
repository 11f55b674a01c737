// The one-pass GeoJSON reader against the reference it replaced: the whole text parsed into a
// document (json::parse, repeated keys keeping the last value) and walked with geojson::walk,
// short polylines dropped. Both must give the same positions bit for bit, or the same refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "olvix/core/tracks/geojson.hpp"

namespace olvix::tracks::geojson {
namespace {

std::expected<Raw, TrackError> reference(std::string_view text) {
  // A GeoJSON file may start with one byte order mark, which the document parser refuses.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = json::parse(text, json::ParseLimits{.max_depth = max_depth, .allow_duplicate_keys = true});
  if (!value) return std::unexpected(TrackError::invalid(fmt::format("GeoJSON не разобрать: {}", value.error())));
  Raw raw;
  walk(*value, raw);
  std::erase_if(raw.lines, [](const Polyline& line) { return line.size() < 2; });
  return raw;
}

bool same_bits(const Position& a, const Position& b) {
  return std::bit_cast<std::uint64_t>(a[0]) == std::bit_cast<std::uint64_t>(b[0]) &&
         std::bit_cast<std::uint64_t>(a[1]) == std::bit_cast<std::uint64_t>(b[1]);
}

// Empty when both readers agree, else what differs.
std::string difference(std::string_view text) {
  const auto want = reference(text);
  const auto got = parse(text);
  if (want.has_value() != got.has_value())
    return want ? "refused: " + got.error().text : "accepted what the reference refused: " + want.error().text;
  if (!want) return want.error().text == got.error().text ? "" : got.error().text + " instead of " + want.error().text;
  if (want->points.size() != got->points.size()) return fmt::format("{} points instead of {}", got->points.size(), want->points.size());
  for (std::size_t k = 0; k < want->points.size(); ++k)
    if (!same_bits(want->points[k], got->points[k])) return fmt::format("point {} differs", k);
  if (want->lines.size() != got->lines.size()) return fmt::format("{} lines instead of {}", got->lines.size(), want->lines.size());
  for (std::size_t l = 0; l < want->lines.size(); ++l) {
    if (want->lines[l].size() != got->lines[l].size()) return fmt::format("line {} has another length", l);
    for (std::size_t k = 0; k < want->lines[l].size(); ++k)
      if (!same_bits(want->lines[l][k], got->lines[l][k])) return fmt::format("line {} position {} differs", l, k);
  }
  return "";
}

TEST(GeojsonDifferential, FuzzCorpusAndReaderCases) {
  const std::filesystem::path corpus =
      (std::filesystem::path(OLVIX_TEST_DATA) / "../../../fuzz/corpus/fuzz_tracks_geojson").lexically_normal();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(difference(text), "") << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0u);

  const std::string_view cases[] = {
      R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}}]})",
      R"({"coordinates":[[1,2],[3,4]],"type":"LineString"})",
      R"({"features":[{"geometry":{"coordinates":[[[1,2],[3,4]],[[5,6],[7,8],[9,10]]],"type":"Polygon"},"type":"Feature"}],"type":"FeatureCollection"})",
      R"({"type":"LineString","coordinates":[[1,2],[3,4]],"type":"MultiPoint"})",
      R"({"type":"LineString","coordinates":[[1,2],[3,4]],"coordinates":[[5,6],[7,8]]})",
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"geometry":null})",
      R"({"geometry":{"type":"Point","coordinates":[1,2]},"features":[{"type":"Point","coordinates":[3,4]}],"type":"FeatureCollection","geometries":[{"type":"Point","coordinates":[5,6]}]})",
      R"({"type":"Feature","properties":{"type":"Point","coordinates":[9,9]},"geometry":{"type":"MultiPoint","coordinates":[[1,2],"x",[3],[4,5,6]]}})",
      R"({"type":"MultiPolygon","coordinates":[[[[1,2],[3,4]]],5,[[[5,6],[7,8]],7]]})",
      R"({"type":"Point","coordinates":[1,2,[3,4]]})",
      R"({"type":"LineString","coordinates":[1,2,[3,4],[5,6,[7,8]]]})",
      R"({"type":"GeometryCollection","geometries":[{"type":"GeometryCollection","geometries":[{"type":"LineString","coordinates":[[1e-400,2],[3,-0.0]]}]}]})",
      R"({"type":"Point","coordinates":[1e400,2]})",
      R"({"type":{"a":1},"coordinates":[1,2]})",
      R"({"type":"Point","coordinates":{"type":"Point","coordinates":[1,2]}})",
      R"([{"type":"Point","coordinates":[1,2]}])",
      R"({"type":"Point","coordinates":[1,2]} x)",
      R"({"type":"Point","coordinates":[1,2])",
      "\xEF\xBB\xBF{}",
      "\xEF\xBB\xBF\xEF\xBB\xBF{}",
      "\xEF\xBB\xBF",
      "{\"type\":\"Point\",\"coordinates\":[1,2]}\0",
      "",
  };
  for (std::string_view text : cases) EXPECT_EQ(difference(text), "") << text;
}

// GeoJSON-like documents built at random from the pieces the walk looks at, with members in
// every order, repeated keys, values of the wrong kind and texts cut short.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    value(out, 0, true);
    if (pick(20) == 0) out.resize(pick(static_cast<int>(out.size()) + 1));
    return out;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void number(std::string& out) {
    static constexpr std::string_view numbers[] = {"1", "-2", "37.6", "55.75", "0", "-0.0", "1e-400", "12345678901234567890",
                                                   "-9223372036854775809", "3.0e2", "0.1", "180", "1E3"};
    out += numbers[pick(std::size(numbers))];
  }

  // Mostly well-formed positions nested `depth` deep, now and then something else in their place.
  void coordinates(std::string& out, int depth) {
    const int noise = pick(12);
    if (noise == 0) {
      number(out);
      return;
    }
    if (noise == 1) {
      out += pick(2) ? "\"7\"" : R"({"type":"Point","coordinates":[1,2]})";
      return;
    }
    if (noise == 2 && depth < 4) ++depth;
    if (noise == 3 && depth > 0) --depth;
    out += '[';
    if (depth == 0) {
      number(out);
      out += ',';
      number(out);
      if (pick(3) == 0) out += ",120";
      if (pick(10) == 0) out += ",[1,2]";
    } else {
      const int count = pick(5);
      for (int k = 0; k < count; ++k) {
        if (k > 0) out += ',';
        coordinates(out, depth - 1);
      }
    }
    out += ']';
  }

  void value(std::string& out, int depth, bool object) {
    if (depth > 6 || (!object && pick(3) == 0)) {
      const int kind = pick(4);
      if (kind == 0) out += "null";
      else if (kind == 1) number(out);
      else if (kind == 2) out += "[]";
      else out += "\"Point\"";
      return;
    }
    static constexpr std::string_view types[] = {"Feature",    "FeatureCollection", "GeometryCollection", "Point",
                                                 "MultiPoint", "LineString",        "MultiLineString",    "Polygon",
                                                 "MultiPolygon", "point",           "Other"};
    static constexpr int depth_of[] = {1, 1, 1, 0, 1, 1, 2, 2, 3, 0, 1};
    static constexpr std::string_view keys[] = {"type", "coordinates", "geometry", "features", "geometries",
                                                "properties", "bbox"};
    const int type = pick(std::size(types));
    std::vector<std::string> members;
    members.push_back(fmt::format("\"type\":\"{}\"", types[type]));
    if (pick(3) != 0) {
      std::string coords = "\"coordinates\":";
      coordinates(coords, depth_of[type]);
      members.push_back(std::move(coords));
    }
    const int extra = pick(4);
    for (int m = 0; m < extra; ++m) {
      const std::string_view key = keys[pick(std::size(keys))];
      std::string member = fmt::format("\"{}\":", key);
      if (key == "type") {
        if (pick(3) == 0) number(member);
        else member += fmt::format("\"{}\"", types[pick(std::size(types))]);
      } else if (key == "coordinates" || key == "bbox") {
        coordinates(member, pick(4));
      } else if (key == "geometry" || key == "properties") {
        value(member, depth + 1, pick(4) != 0);
      } else {
        member += '[';
        const int count = pick(4);
        for (int k = 0; k < count; ++k) {
          if (k > 0) member += ',';
          value(member, depth + 1, pick(5) != 0);
        }
        member += ']';
      }
      members.push_back(std::move(member));
    }
    std::shuffle(members.begin(), members.end(), rng_);
    out += '{';
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m > 0) out += ',';
      out += members[m];
    }
    out += '}';
  }

  std::mt19937 rng_;
};

TEST(GeojsonDifferential, GeneratedDocuments) {
  Generator generator(20240517);
  int with_lines = 0, with_points = 0, refused = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string text = generator.document();
    ASSERT_EQ(difference(text), "") << text;
    const auto got = reference(text);
    if (!got) ++refused;
    else if (!got->lines.empty()) ++with_lines;
    else if (!got->points.empty()) ++with_points;
  }
  // The documents reach every outcome often enough for the comparison to mean something.
  EXPECT_GT(with_lines, 1000);
  EXPECT_GT(with_points, 1000);
  EXPECT_GT(refused, 200);
  RecordProperty("with_lines", with_lines);
  RecordProperty("with_points", with_points);
  RecordProperty("refused", refused);
}

TEST(GeojsonDifferential, DeepAndWideDocuments) {
  std::string deep;
  for (int k = 0; k < 60; ++k) deep += R"({"type":"Feature","geometry":)";
  deep += R"({"type":"LineString","coordinates":[[1,2],[3,4]]})";
  for (int k = 0; k < 60; ++k) deep += '}';
  EXPECT_EQ(difference(deep), "");
  std::string too_deep(200, '[');
  EXPECT_EQ(difference(too_deep + std::string(200, ']')), "");

  std::string wide = R"({"type":"FeatureCollection","features":[)";
  for (int k = 0; k < 5000; ++k) {
    if (k > 0) wide += ',';
    wide += fmt::format(R"({{"properties":{{"n":{}}},"geometry":{{"coordinates":[[{},{}],[{}.5,{}]],"type":"LineString"}},"type":"Feature"}})",
                        k, k, k, k, -k);
  }
  wide += "]}";
  EXPECT_EQ(difference(wide), "");
}

}  // namespace
}  // namespace olvix::tracks::geojson
