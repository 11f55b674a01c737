// profile.hpp: how one detector's logs are read (device profiles and their log formats).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "olvix/core/json.hpp"
#include "olvix/core/measurement.hpp"

namespace olvix::devices {

// The column mapping of a delimited log; columns are 0-based field positions.
struct CsvMapping {
  char32_t delimiter = U';';  // must be <= U+00FF when a log is read
  std::uint64_t skip_rows = 0;
  std::uint64_t time = 0;
  std::string time_format;
  std::uint64_t lat = 0;
  std::uint64_t lon = 0;
  std::uint64_t value = 0;
  measurement::Unit unit = measurement::Unit::PpmM;
  std::optional<std::uint64_t> height;
  std::optional<std::uint64_t> signal;
  std::optional<std::uint64_t> range;
  std::optional<std::uint64_t> satellites;
  std::optional<std::uint64_t> scanning;
  friend bool operator==(const CsvMapping&, const CsvMapping&) = default;
};

namespace format {
struct Blv {
  friend bool operator==(const Blv&, const Blv&) = default;
};
struct Csv {
  CsvMapping mapping;
  friend bool operator==(const Csv&, const Csv&) = default;
};
}  // namespace format
using Format = std::variant<format::Blv, format::Csv>;

struct DeviceProfile {
  std::string id;
  std::string name;
  Format format;
  std::int32_t utc_offset_minutes = 0;  // local = UTC + offset; valid -1439..1439

  static DeviceProfile blv_ch4_400();
  static std::vector<DeviceProfile> builtin();
  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

constexpr std::int32_t max_offset_minutes = 1439;

// The clock offset in seconds east of UTC, or "Неверный часовой пояс прибора: {} мин.".
std::expected<std::int32_t, std::string> offset(const DeviceProfile& profile);
// The same test on a bare number of minutes (64-bit so that no caller overflows first).
std::expected<std::int32_t, std::string> offset_from_minutes(std::int64_t minutes);

void write(json::Writer& w, const CsvMapping& m);  // the thirteen keys, no `kind`
void write(json::Writer& w, const Format& f);
void write(json::Writer& w, const DeviceProfile& p);
json::Status read(const json::Value& v, CsvMapping& out);
json::Status read(const json::Value& v, Format& out);
json::Status read(const json::Value& v, DeviceProfile& out);

// `Format` is a variant of types in `format`, so that is where argument-dependent lookup looks.
namespace format {
using devices::read;
using devices::write;
}  // namespace format

}  // namespace olvix::devices
