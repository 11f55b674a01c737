// zip_read.hpp: a strict reader of the ZIP archives our writer makes, for tests: every local
// header is checked against its central-directory twin and every entry inflated and CRC-checked.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace olvix::report::testing {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::string data;  // inflated
  std::size_t compressed_size = 0;
};

inline std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
  if (at + static_cast<std::size_t>(bytes) > s.size()) throw std::runtime_error("read past the end");
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

inline std::string inflate_raw(std::string_view in, std::size_t size) {
  std::string out(size, '\0');
  z_stream s{};
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  if (status != Z_STREAM_END || s.total_out != size || s.avail_in != 0) throw std::runtime_error("bad deflate data");
  return out;
}

inline std::vector<ZipEntry> read_zip(std::string_view zip) {
  if (zip.size() < 22) throw std::runtime_error("too short");
  const std::size_t end = zip.size() - 22;
  if (le(zip, end, 4) != 0x06054B50) throw std::runtime_error("no end record right at the end (a comment?)");
  const std::uint32_t count = le(zip, end + 10, 2);
  const std::uint32_t directory_size = le(zip, end + 12, 4);
  std::size_t at = le(zip, end + 16, 4);
  if (at + directory_size != end) throw std::runtime_error("directory does not end at the end record");
  std::vector<ZipEntry> entries;
  std::size_t expected_local = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (le(zip, at, 4) != 0x02014B50) throw std::runtime_error("no central header");
    ZipEntry e;
    e.flags = static_cast<std::uint16_t>(le(zip, at + 8, 2));
    e.method = static_cast<std::uint16_t>(le(zip, at + 10, 2));
    e.time = static_cast<std::uint16_t>(le(zip, at + 12, 2));
    e.date = static_cast<std::uint16_t>(le(zip, at + 14, 2));
    e.crc = le(zip, at + 16, 4);
    e.compressed_size = le(zip, at + 20, 4);
    const std::uint32_t size = le(zip, at + 24, 4);
    const std::uint32_t name_length = le(zip, at + 28, 2);
    if (le(zip, at + 30, 2) != 0 || le(zip, at + 32, 2) != 0) throw std::runtime_error("extra field or comment");
    const std::uint32_t local = le(zip, at + 42, 4);
    e.name = std::string(zip.substr(at + 46, name_length));
    at += 46 + name_length;
    if (local != expected_local) throw std::runtime_error("entries are not contiguous: " + e.name);
    // The local header repeats the central one's fields.
    if (le(zip, local, 4) != 0x04034B50) throw std::runtime_error("no local header");
    const std::size_t central = at - 46 - name_length;
    if (zip.substr(local + 4, 26) != zip.substr(central + 6, 26))
      throw std::runtime_error("local header differs from the central one: " + e.name);
    if (zip.substr(local + 30, name_length) != e.name) throw std::runtime_error("local name differs");
    const std::string_view payload = zip.substr(local + 30 + name_length, e.compressed_size);
    if (e.method == 8)
      e.data = inflate_raw(payload, size);
    else if (e.method == 0 && e.compressed_size == size)
      e.data = std::string(payload);
    else
      throw std::runtime_error("unknown method");
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (crc != e.crc) throw std::runtime_error("CRC mismatch: " + e.name);
    expected_local = local + 30 + name_length + e.compressed_size;
    entries.push_back(std::move(e));
  }
  if (expected_local != le(zip, end + 16, 4)) throw std::runtime_error("gap before the directory");
  return entries;
}

}  // namespace olvix::report::testing
