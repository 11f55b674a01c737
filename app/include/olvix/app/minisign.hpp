// minisign.hpp: checks that a file was signed by the maker's minisign key.
//
// Both signature kinds are accepted: "Ed" (legacy, Ed25519 over the file itself) and "ED"
// (Ed25519 over the file's BLAKE2b-512). The key id must match, and the global signature over
// the signature and its trusted comment must hold too, so a comment cannot be changed.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace olvix::app::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The two-line public key file ("untrusted comment: …" then the key line), or its key line alone.
std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text);
// The same, given base64 of the whole file (the build setting's form).
std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view base64_text);

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The four-line .minisig file.
std::expected<Signature, std::string> parse_signature(std::string_view file_text);

// Every failure text contains "signature" (the page sorts failures by that word).
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> message);
std::expected<void, std::string> verify(const PublicKey& key, std::string_view signature_file,
                                        std::span<const std::uint8_t> message);

}  // namespace olvix::app::minisign
