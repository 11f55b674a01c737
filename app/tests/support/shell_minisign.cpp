#include "support/shell_minisign.hpp"

#include <cstdlib>
#include <stdexcept>

#include <openssl/evp.h>

#include "support/temp_dir.hpp"

namespace olvix::testing {

namespace {
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}
}  // namespace

std::string base64_of(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

MinisignKeys make_minisign_keys(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::create_directories(dir);
  MinisignKeys keys{dir / (name + ".pub"), dir / (name + ".key"), {}, {}};
  run("minisign -G -f -W -p " + keys.public_key.string() + " -s " + keys.secret_key.string());
  keys.public_file = read_file(keys.public_key);
  keys.public_base64 = base64_of(keys.public_file);
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy,
                          const std::string& trusted_comment) {
  auto signature = file.string() + ".minisig";
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + keys.secret_key.string() + " -m " + file.string() +
      " -x " + signature + " -t '" + trusted_comment + "'");
  return read_file(signature);
}

}  // namespace olvix::testing
