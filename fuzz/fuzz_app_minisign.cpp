// Signature files and public keys from outside: any bytes are refused with a message or, for
// the fixed key below, verified; nothing the fuzzer makes up may pass as the maker's signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/app/minisign.hpp"

namespace {
// A key whose secret nobody holds: no input can carry a valid signature for it.
constexpr std::string_view fixed_key =
    "untrusted comment: minisign public key FB1F059095AFE7FE\n"
    "RWT+56+VkAUf+7mVnkiSvEwInN4RxZAvQkAb5fyvIQ+j4qoTcksvCtsT\n";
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
