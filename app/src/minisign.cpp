#include "olvix/app/minisign.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "olvix/app/commands/base64.hpp"

namespace olvix::app::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Only a CR of a CRLF line end goes: the trusted comment is signed exactly as written.
std::string_view trim_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::unexpected<std::string> fail(std::string_view what) { return std::unexpected(std::string(what)); }

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool ed25519_verify(const PublicKey& key, std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message) {
  PKey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), &EVP_PKEY_free);
  if (!pkey) return false;
  MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> message) {
  MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<std::uint8_t, 64> digest{};
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), message.data(), message.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.empty()) return fail("public key: empty");
  std::string_view key_line = lines.back();
  if (lines.size() > 2 || (lines.size() == 2 && !lines[0].starts_with(untrusted_prefix)))
    return fail("public key: not a minisign public key file");
  auto bytes = decode_base64(key_line);
  if (!bytes || bytes->size() != 42) return fail("public key: the key line is not a minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("public key: not an Ed25519 key");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64_text) {
  auto bytes = decode_base64(base64_text);
  if (!bytes) return fail("public key: the configured key is not base64");
  return parse_public_key(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::expected<Signature, std::string> parse_signature(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return fail("signature: not a minisign signature file");
  auto main = decode_base64(lines[1]);
  if (!main || main->size() != 74) return fail("signature: the signature line is damaged");
  Signature s;
  if ((*main)[0] == 'E' && (*main)[1] == 'd') s.prehashed = false;
  else if ((*main)[0] == 'E' && (*main)[1] == 'D') s.prehashed = true;
  else return fail("signature: unknown signature algorithm");
  std::copy_n(main->begin() + 2, 8, s.key_id.begin());
  std::copy_n(main->begin() + 10, 64, s.signature.begin());
  s.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail("signature: the global signature line is damaged");
  std::copy_n(global->begin(), 64, s.global_signature.begin());
  return s;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> message) {
  if (signature.key_id != key.key_id) return fail("signature: made with another key (key id differs)");
  bool good = false;
  if (signature.prehashed) {
    auto digest = blake2b512(message);
    if (!digest) return fail("signature: BLAKE2b-512 is not available");
    good = ed25519_verify(key, signature.signature, *digest);
  } else {
    good = ed25519_verify(key, signature.signature, message);
  }
  if (!good) return fail("signature verification failed: the file does not match its signature");
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key, signature.global_signature, global_message))
    return fail("signature verification failed: the trusted comment was changed");
  return {};
}

std::expected<void, std::string> verify(const PublicKey& key, std::string_view signature_file,
                                        std::span<const std::uint8_t> message) {
  auto signature = parse_signature(signature_file);
  if (!signature) return std::unexpected(signature.error());
  return verify(key, *signature, message);
}

}  // namespace olvix::app::minisign
