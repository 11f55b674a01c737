// Signature checks against keys and signatures made by the minisign tool.
#include <gtest/gtest.h>

#include "olvix/app/minisign.hpp"
#include "support/shell_minisign.hpp"
#include "support/temp_dir.hpp"

namespace olvix::app::minisign {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    keys = testing::make_minisign_keys(dir.path(), "maker");
    other = testing::make_minisign_keys(dir.path(), "other");
    content = std::string("\x7f" "ELF the new program\n", 21) + std::string(5000, 'x');
    testing::write_file(dir / "update.bin", content);
  }
  testing::TempDir dir;
  testing::MinisignKeys keys, other;
  std::string content;
};

TEST_F(Minisign, AcceptsBothSignatureKinds) {
  auto key = parse_public_key(keys.public_file);
  ASSERT_TRUE(key) << key.error();
  auto from_base64 = parse_public_key_base64(keys.public_base64);
  ASSERT_TRUE(from_base64);
  EXPECT_EQ(from_base64->key, key->key);
  for (bool legacy : {false, true}) {
    auto signature_file = testing::minisign_sign(keys, dir / "update.bin", legacy);
    auto signature = parse_signature(signature_file);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1 file:update");
    auto verified = verify(*key, signature_file, bytes_of(content));
    EXPECT_TRUE(verified) << (verified ? "" : verified.error());
  }
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheKey) {
  auto key = *parse_public_key(keys.public_file);
  for (bool legacy : {false, true}) {
    auto good = testing::minisign_sign(keys, dir / "update.bin", legacy);
    // Another key: refused on its key id before any curve arithmetic.
    auto foreign = testing::minisign_sign(other, dir / "update.bin", legacy);
    auto r = verify(key, foreign, bytes_of(content));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("key id"), std::string::npos) << r.error();
    // A key with the maker's id but another curve key: the signature itself fails.
    auto forged = *parse_public_key(other.public_file);
    forged.key_id = key.key_id;
    EXPECT_FALSE(verify(forged, good, bytes_of(content)));
    // One flipped byte of the file.
    std::string flipped = content;
    flipped[100] ^= 0x01;
    r = verify(key, good, bytes_of(flipped));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("signature"), std::string::npos);
    // A changed trusted comment breaks the global signature.
    std::string tampered = good;
    auto at = tampered.find("timestamp:1");
    tampered.replace(at, 11, "timestamp:2");
    r = verify(key, tampered, bytes_of(content));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("trusted comment"), std::string::npos) << r.error();
    // Blanks added after the trusted comment change what it says.
    std::string padded = good;
    padded.insert(padded.find('\n', padded.find("\ntrusted comment: ") + 1), "  ");
    EXPECT_FALSE(verify(key, padded, bytes_of(content)));
    // CRLF line ends, as a download may bring them, still verify.
    std::string crlf;
    for (char c : good) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    EXPECT_TRUE(verify(key, crlf, bytes_of(content)));
    // One flipped character of the signature line.
    std::string bad_line = good;
    auto line = bad_line.find('\n') + 20;
    bad_line[line] = bad_line[line] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(verify(key, bad_line, bytes_of(content)));
  }
}

TEST(MinisignText, BrokenFilesAreClearRefusals) {
  const std::string_view bad_signatures[] = {
      "", "nonsense", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",
      "untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n", "untrusted comment: x\n\n\n\n"};
  for (auto s : bad_signatures) {
    auto r = parse_signature(s);
    ASSERT_FALSE(r) << s;
    EXPECT_NE(r.error().find("signature"), std::string::npos) << r.error();
  }
  for (std::string_view k : {"", "a\nb\nc", "untrusted comment: x\nAAAA", "RWQ="}) EXPECT_FALSE(parse_public_key(k)) << k;
  EXPECT_FALSE(parse_public_key_base64("not base64!"));
}

}  // namespace
}  // namespace olvix::app::minisign
