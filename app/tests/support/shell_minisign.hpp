// shell_minisign.hpp: key pairs and signatures made by Debian's minisign tool at test time.
#pragma once

#include <filesystem>
#include <string>

namespace olvix::testing {

struct MinisignKeys {
  std::filesystem::path public_key, secret_key;
  std::string public_file;    // the two-line file's text
  std::string public_base64;  // the build setting's form
};
MinisignKeys make_minisign_keys(const std::filesystem::path& dir, const std::string& name);

// The .minisig text for `file`; `legacy` signs the file itself ("Ed"), else its BLAKE2b ("ED").
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy = false,
                          const std::string& trusted_comment = "timestamp:1 file:update");

std::string base64_of(const std::string& bytes);

}  // namespace olvix::testing
