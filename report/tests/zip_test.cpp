// The in-memory ZIP writer: order, methods, timestamps, CRCs, and the same bytes twice.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zip.hpp"
#include "zip_read.hpp"

namespace olvix::report::zip {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Zip, WritesEntriesInOrderWithFixedTimestamps) {
  const std::string xml = "<?xml version=\"1.0\"?><a>" + std::string(5000, 'x') + "</a>";
  const std::string jpeg = "\xFF\xD8 not really compressed \xFF\xD9";
  const std::vector<Entry> entries = {{"[Content_Types].xml", bytes(xml)},
                                      {"word/media/image1.jpeg", bytes(jpeg), Method::stored},
                                      {"empty.xml", {}},
                                      {"empty.jpeg", {}, Method::stored}};
  const auto archive = write(entries);
  ASSERT_TRUE(archive.has_value());
  const auto read = testing::read_zip(*archive);
  ASSERT_EQ(read.size(), entries.size());
  const std::vector<std::uint16_t> methods = {8, 0, 8, 0};
  const std::vector<std::string> contents = {xml, jpeg, "", ""};
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, entries[i].name);
    EXPECT_EQ(read[i].method, methods[i]);
    EXPECT_EQ(read[i].date, 0x0021);
    EXPECT_EQ(read[i].time, 0);
    EXPECT_EQ(read[i].flags, 0);
    EXPECT_EQ(read[i].data, contents[i]);
  }
  EXPECT_LT(read[0].compressed_size, xml.size() / 10);
  EXPECT_EQ(read[1].crc, 0x00000000u + static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(jpeg.data()),
                                                                          static_cast<uInt>(jpeg.size()))));
  EXPECT_EQ(write(entries), archive);
}

TEST(Zip, EmptyArchiveIsOnlyTheEndRecord) {
  const auto archive = write({});
  ASSERT_TRUE(archive.has_value());
  EXPECT_EQ(*archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_TRUE(testing::read_zip(*archive).empty());
}

TEST(Zip, DeflatesAtTheDefaultLevel) {
  // zlib's compress2 at the default level gives the same raw stream inside its zlib wrapper.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "<w:p>" + std::to_string(i * 7919 % 1000) + "</w:p>";
  const Entry entry{"a.xml", bytes(text)};
  const auto archive = write({&entry, 1});
  ASSERT_TRUE(archive.has_value());
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string wrapped(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(wrapped.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  const std::string raw = wrapped.substr(2, size - 6);  // less the 2-byte header and Adler-32
  EXPECT_EQ(archive->substr(30 + 5, raw.size()), raw);
}

}  // namespace
}  // namespace olvix::report::zip
