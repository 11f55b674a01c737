// Layout of PKWARE's APPNOTE 6.3: a local header and the data per entry, then the central
// directory and its end record. Numbers are little-endian.
#include "zip.hpp"

#include <limits>
#include <vector>

#include <zlib.h>

namespace olvix::report::zip {

namespace {

constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::uint32_t central_signature = 0x02014B50;
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint16_t version_needed = 20;  // 2.0: deflate
constexpr std::uint16_t dos_date = 0x0021;    // 1980-01-01
constexpr std::uint16_t dos_time = 0;
constexpr std::size_t local_header_bytes = 30;
constexpr std::size_t central_header_bytes = 46;
constexpr std::size_t end_record_bytes = 22;
constexpr std::uint64_t limit_32 = std::numeric_limits<std::uint32_t>::max();

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t crc_of(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large data in pieces.
  constexpr std::size_t piece = 1U << 30;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t n = std::min(piece, data.size() - at);
    crc = crc32(crc, data.data() + at, static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(crc);
}

// Raw deflate (no zlib header), as ZIP method 8 wants it.
std::expected<std::string, std::string> deflate_raw(std::span<const std::uint8_t> data) {
  if (data.size() > limit_32) return std::unexpected("entry over 4 GiB");
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected("deflateInit2");
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = const_cast<Bytef*>(data.data());  // zlib's API is not const-correct; it only reads
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  const std::size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::unexpected("deflate");
  out.resize(produced);
  return out;
}

struct Prepared {
  const Entry* entry;
  std::string deflated;  // empty for stored entries
  std::uint32_t crc = 0;
  std::size_t offset = 0;
  std::span<const std::uint8_t> payload() const {
    if (entry->method == Method::stored) return entry->data;
    return {reinterpret_cast<const std::uint8_t*>(deflated.data()), deflated.size()};
  }
};

void put_common(std::string& out, const Prepared& p) {
  put16(out, version_needed);
  put16(out, 0);  // flags: no data descriptor, names are ASCII
  put16(out, static_cast<std::uint16_t>(p.entry->method));
  put16(out, dos_time);
  put16(out, dos_date);
  put32(out, p.crc);
  put32(out, static_cast<std::uint32_t>(p.payload().size()));
  put32(out, static_cast<std::uint32_t>(p.entry->data.size()));
  put16(out, static_cast<std::uint16_t>(p.entry->name.size()));
  put16(out, 0);  // extra field length
}

}  // namespace

std::expected<std::string, std::string> write(std::span<const Entry> entries) {
  std::vector<Prepared> prepared;
  prepared.reserve(entries.size());
  std::size_t total = end_record_bytes;
  for (const Entry& entry : entries) {
    if (entry.name.size() > 0xFFFF || entry.data.size() > limit_32) return std::unexpected("entry too large");
    Prepared p{&entry, {}, crc_of(entry.data), 0};
    if (entry.method == Method::deflated) {
      auto deflated = deflate_raw(entry.data);
      if (!deflated) return std::unexpected(std::move(deflated).error());
      p.deflated = std::move(*deflated);
    }
    total += local_header_bytes + central_header_bytes + 2 * entry.name.size() + p.payload().size();
    prepared.push_back(std::move(p));
  }
  if (entries.size() > 0xFFFF || total > limit_32) return std::unexpected("archive over 4 GiB");

  // One reservation: stored data is copied exactly once, into the archive.
  std::string out;
  out.reserve(total);
  for (Prepared& p : prepared) {
    p.offset = out.size();
    put32(out, local_signature);
    put_common(out, p);
    out += p.entry->name;
    const auto payload = p.payload();
    out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  }
  const std::size_t directory = out.size();
  for (const Prepared& p : prepared) {
    put32(out, central_signature);
    put16(out, version_needed);  // made by: MS-DOS, 2.0
    put_common(out, p);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, static_cast<std::uint32_t>(p.offset));
    out += p.entry->name;
  }
  const std::size_t directory_size = out.size() - directory;
  put32(out, end_signature);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(prepared.size()));
  put16(out, static_cast<std::uint16_t>(prepared.size()));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory));
  put16(out, 0);  // comment length
  return out;
}

}  // namespace olvix::report::zip
