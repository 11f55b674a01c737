// The `photo` scheme's answer over a real store: the path rules, the decoding, the headers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "olvix/app/commands/survey.hpp"
#include "support/commands_support.hpp"

namespace olvix::app::commands::survey {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::write_file;

struct PhotoStore {
  CommandsFixture f;
  std::string site, survey;
  fs::path photos;

  PhotoStore() {
    std::tie(site, survey) = f.make_survey();
    photos = f.data_dir / "store/objects" / site / "surveys" / survey / "photos";
    write_file(photos / "IMG_1.jpg", std::string("\xFF\xD8\x00photo one\xFF\xD9", 14));
    write_file(photos / "A.jpg", "A");
    write_file(photos / "J.jpg", "J");
    write_file(photos / "100%", "percent");
    write_file(photos / "x%4", "half");
    write_file(photos / "%zz", "not hex");
    write_file(photos / "%41", "decoded once");
    write_file(photos / "empty.jpg", "");
    write_file(photos / "folder.jpg/inside", "x");
    write_file(photos / "\xEF\xBF\xBD.jpg", "replacement character");  // U+FFFD
  }
  std::string prefix(std::string_view sep = "/") const { return "/" + site + std::string(sep) + survey + std::string(sep); }
};

// What the answer serves: its body, or the bytes of the file it streams.
std::string served(const SchemeResponse& r) {
  if (!r.file) return std::string(r.body.begin(), r.body.end());
  auto bytes = read_served(r.file);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

TEST(CommandsPhoto, PathTable) {
  PhotoStore s;
  struct Case {
    std::string what;
    std::string path;
    std::string body;  // "-" for 404
  };
  const std::string photo("\xFF\xD8\x00photo one\xFF\xD9", 14);
  const Case cases[] = {
      {"plain slashes", s.prefix() + "IMG_1.jpg", photo},
      {"encoded slashes", s.prefix("%2F") + "IMG_1.jpg", photo},
      {"encoded slashes in lower case", s.prefix("%2f") + "IMG_1.jpg", photo},
      {"two leading slashes", "/" + s.prefix() + "IMG_1.jpg", photo},
      {"no leading slash", s.prefix().substr(1) + "IMG_1.jpg", photo},
      {"a query is ignored", s.prefix() + "IMG_1.jpg?v=2", photo},
      {"encoded query mark is part of the name", s.prefix() + "IMG_1.jpg%3Fv=2", "-"},
      {"%41 is A", s.prefix() + "%41.jpg", "A"},
      {"%4a is J", s.prefix() + "%4a.jpg", "J"},
      {"a lone % stays", s.prefix() + "100%", "percent"},
      {"% with one hex digit stays", s.prefix() + "x%4", "half"},
      {"% before non-hex stays", s.prefix() + "%zz", "not hex"},
      {"decoded once", s.prefix() + "%2541", "decoded once"},
      {"%FF becomes U+FFFD", s.prefix() + "%FF.jpg", "replacement character"},
      {"%FF, no such file", s.prefix() + "%FF.png", "-"},
      {"a 0-byte photo is served empty", s.prefix() + "empty.jpg", ""},
      {"two parts", "/" + s.site + "/" + s.survey, "-"},
      {"empty name", s.prefix(), "-"},
      {"one part", "/" + s.site, "-"},
      {"root", "/", "-"},
      {"empty", "", "-"},
      {"encoded slash in the name", s.prefix() + "sub%2FIMG_1.jpg", "-"},
      {"plain slash in the name", s.prefix() + "sub/IMG_1.jpg", "-"},
      {"backslash in the name", s.prefix() + "..%5CIMG_1.jpg", "-"},
      {"encoded dot pair", s.prefix() + "%2E%2E", "-"},
      {"dot pair", s.prefix() + "..", "-"},
      {"hidden name", s.prefix() + ".IMG_1.jpg", "-"},
      {"NUL cuts no path", s.prefix() + "IMG_1.jpg%00.png", "-"},
      {"NUL alone", s.prefix() + "%00", "-"},
      {"a folder", s.prefix() + "folder.jpg", "-"},
      {"missing file", s.prefix() + "IMG_2.jpg", "-"},
      {"bad site id", "/../" + s.survey + "/IMG_1.jpg", "-"},
      {"site id with a space", "/a%20b/" + s.survey + "/IMG_1.jpg", "-"},
      {"empty site id", "//" + s.survey + "/IMG_1.jpg", "-"},
      {"unknown survey", "/" + s.site + "/s1/IMG_1.jpg", "-"},
  };
  for (const Case& c : cases) {
    const SchemeResponse r = photo_response(*s.f.state, c.path);
    if (c.body == "-") {
      EXPECT_EQ(r.status, 404) << c.what << ": " << c.path;
      EXPECT_TRUE(r.headers.empty()) << c.what;
      EXPECT_TRUE(r.body.empty()) << c.what;
      EXPECT_FALSE(r.file) << c.what;
    } else {
      EXPECT_EQ(r.status, 200) << c.what << ": " << c.path;
      EXPECT_EQ(served(r), c.body) << c.what;
    }
  }
}

TEST(CommandsPhoto, ExactlyTwoHeadersInOrder) {
  PhotoStore s;
  const SchemeResponse r = photo_response(*s.f.state, s.prefix() + "IMG_1.jpg");
  ASSERT_EQ(r.status, 200);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Content-Type", "image/jpeg"}, {"Cache-Control", "max-age=31536000, immutable"}};
  EXPECT_EQ(r.headers, want);
  // Whatever the file holds, it is served as JPEG.
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "100%").headers, want);
}

TEST(CommandsPhoto, ServesAnyFileOfThePhotosFolderAndNothingOnceDeleted) {
  PhotoStore s;
  // Not listed in the survey, still served: the folder is what counts.
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "A.jpg").status, 200);
  ASSERT_TRUE(s.f.call("survey_delete", R"({"objectId":")" + s.site + R"(","surveyId":")" + s.survey + R"("})"));
  const SchemeResponse r = photo_response(*s.f.state, s.prefix() + "A.jpg");
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.headers.empty());
  EXPECT_TRUE(r.body.empty());
}

TEST(CommandsPhoto, ServesTheWholeLargeFile) {
  PhotoStore s;
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(s.photos / "big.jpg", big);
  const SchemeResponse r = photo_response(*s.f.state, s.prefix("%2F") + "big.jpg");
  ASSERT_EQ(r.status, 200);
  // Streamed from the file, not copied into the answer.
  EXPECT_TRUE(r.body.empty());
  ASSERT_TRUE(r.file);
  EXPECT_EQ(r.file.size(), big.size());
  EXPECT_EQ(served(r), big);
}

// Nothing outside the photos folder, whatever link leads there: a link inside it, a photos
// (or survey, or site) folder that is itself a link, a link to a file of the system.
TEST(CommandsPhoto, FollowsNoLink) {
  PhotoStore s;
  const fs::path outside = s.f.data_dir / "outside";
  write_file(outside / "secret.jpg", "secret");
  write_file(outside / "photos" / "IMG_1.jpg", "not the survey's");
  fs::create_symlink(outside / "secret.jpg", s.photos / "link.jpg");
  fs::create_symlink("IMG_1.jpg", s.photos / "relative.jpg");
  fs::create_symlink("/proc/self/environ", s.photos / "environ.jpg");
  fs::create_symlink(outside / "photos", s.photos / "folder-link.jpg");
  for (std::string_view name : {"link.jpg", "relative.jpg", "environ.jpg", "folder-link.jpg"}) {
    const SchemeResponse r = photo_response(*s.f.state, s.prefix() + std::string(name));
    EXPECT_EQ(r.status, 404) << name;
    EXPECT_TRUE(r.headers.empty()) << name;
    EXPECT_FALSE(r.file) << name;
  }
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "IMG_1.jpg").status, 200);

  // The photos folder itself a link: the file under it is not served.
  fs::rename(s.photos, s.photos.parent_path() / "photos.real");
  fs::create_symlink(outside / "photos", s.photos);
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "IMG_1.jpg").status, 404);
  fs::remove(s.photos);
  fs::create_symlink("photos.real", s.photos);  // even one that stays inside the survey
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "IMG_1.jpg").status, 404);

  // The survey's folder a link.
  fs::remove(s.photos);
  fs::rename(s.photos.parent_path() / "photos.real", s.photos);
  const fs::path survey = s.photos.parent_path();
  fs::rename(survey, outside / "survey");
  fs::create_symlink(outside / "survey", survey);
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "IMG_1.jpg").status, 404);
}

// Regular files only: a named pipe is refused at once, without waiting for a writer.
TEST(CommandsPhoto, ServesNoNamedPipe) {
  PhotoStore s;
  ASSERT_EQ(::mkfifo((s.photos / "pipe.jpg").c_str(), 0600), 0);
  EXPECT_EQ(photo_response(*s.f.state, s.prefix() + "pipe.jpg").status, 404);
}

}  // namespace
}  // namespace olvix::app::commands::survey
