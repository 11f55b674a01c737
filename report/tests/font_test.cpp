// The embedded PT Sans files and the tables read from them once per process.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "face.hpp"
#include "font_files.hpp"
#include "support/temp_dir.hpp"

namespace olvix::report::fonts {
namespace {

std::string committed(const char* name) {
  std::ifstream in(std::string(OLVIX_TEST_DATA) + "/../../fonts/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string sha256(std::span<const std::uint8_t> bytes) {
  olvix::testing::TempDir dir;
  olvix::testing::write_file(dir / "font.ttf",
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const std::string command = "sha256sum '" + (dir / "font.ttf").string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[65] = {};
  const std::size_t n = std::fread(digest, 1, 64, pipe);
  pclose(pipe);
  return std::string(digest, n);
}

struct FaceCase {
  Style style;
  const char* file_name;
  const char* digest;
  std::size_t size;
  const char* postscript_name;
  std::array<std::int32_t, 4> bbox;
};

constexpr FaceCase faces[] = {
    {Style::regular, "PTSans_400Regular.ttf", "23b91352992c21de231c39dd77441f7c5c3f3e684f4a06e31b65c63d33427560",
     278612, "PTSans-Regular", {-355, -245, 1093, 993}},
    {Style::bold, "PTSans_700Bold.ttf", "6233f84e139f226690649b3105c077b0f87ec24a23ca4a18ada298c962a06f4f", 288340,
     "PTSans-Bold", {-387, -273, 1191, 1010}},
};

TEST(Font, EmbedsTheCommittedFilesByteForByte) {
  for (const auto& c : faces) {
    const auto bytes = file(c.style);
    EXPECT_EQ(bytes.size(), c.size) << c.file_name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), committed(c.file_name))
        << c.file_name;
    EXPECT_EQ(sha256(bytes), c.digest) << c.file_name;
  }
}

TEST(Font, ReadsTheMetricsOfPtSans2003) {
  const auto* embedded_faces = embedded();
  ASSERT_NE(embedded_faces, nullptr);
  for (std::size_t i = 0; i < 2; ++i) {
    const Face& face = (*embedded_faces)[i];
    const FaceCase& c = faces[i];
    EXPECT_EQ(face.postscript_name, c.postscript_name);
    EXPECT_EQ(face.units_per_em, 1000);
    EXPECT_EQ(face.glyph_count(), 720u);
    EXPECT_EQ(face.bbox, c.bbox) << c.postscript_name;
    EXPECT_EQ(face.ascender, 1018);
    EXPECT_EQ(face.descender, -276);
    EXPECT_TRUE(face.has_cap_height);
    EXPECT_EQ(face.cap_height, 700);
    EXPECT_EQ(face.file.size(), c.size);
  }
}

TEST(Font, MapsCharactersToGlyphsAndAdvances) {
  const Face& regular = (*embedded())[0];
  for (char32_t c : {U'A', U'?', U' ', U'Ж', U'ё', U'№', U'\u00A0', U'—'}) EXPECT_NE(regular.glyph(c), 0) << +c;
  // Outside the character map: control characters, emoji, unassigned code points.
  for (char32_t c : {U'\t', U'\r', U'\n', U'\U0001F600', U'\U0010FFFF', char32_t{0x110000}})
    EXPECT_EQ(regular.glyph(c), 0) << +c;
  EXPECT_GT(regular.advance(regular.glyph(U'W')), regular.advance(regular.glyph(U'i')));
  EXPECT_EQ(regular.advance(60000), 0);  // no such glyph
}

TEST(Font, IsReadOnceAndSharedAcrossThreads) {
  std::vector<const std::array<Face, 2>*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = embedded(); });
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, embedded());
}

TEST(Font, RefusesBytesThatAreNoFont) {
  const std::vector<std::uint8_t> junk(100, 0x41);
  Face face;
  EXPECT_FALSE(read_face(junk, face));
  EXPECT_FALSE(read_face({}, face));
}

}  // namespace
}  // namespace olvix::report::fonts
