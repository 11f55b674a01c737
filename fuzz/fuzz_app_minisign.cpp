// Signature files and public keys from outside: any bytes are refused with a message or, for
// the fixed key below, verified; nothing the fuzzer makes up may pass as a signature of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/app/minisign.hpp"

namespace {
// A throwaway key made for these seeds and used nowhere else: its secret key signed the
// corpus's two signatures (over other bytes than `message` below) and was then deleted. No
// release key is ever put here.
constexpr std::string_view fixed_key =
    "untrusted comment: minisign public key 68D88E3F26A71472\n"
    "RWRyFKcmP47YaJDscvPZyFB1xdXTE2T+QDINi/gQ9mT3xs7mpcf4gxyg\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = olvix::app::minisign::parse_public_key(fixed_key);
  if (!key) std::abort();
  const std::uint8_t message[] = {'o', 'l', 'v', 'i', 'x'};
  if (olvix::app::minisign::verify(*key, text, message)) std::abort();
  (void)olvix::app::minisign::parse_public_key(text);
  (void)olvix::app::minisign::parse_public_key_base64(text);
  return 0;
}
