#include "olvix/core/devices/profile.hpp"

#include <fmt/format.h>

#include "olvix/core/text.hpp"
#include "record_texts.hpp"

namespace olvix::devices {

DeviceProfile DeviceProfile::blv_ch4_400() {
  return DeviceProfile{"blv-ch4-400", "BLV BL-CH4 400", format::Blv{}, 480};
}

std::vector<DeviceProfile> DeviceProfile::builtin() { return {blv_ch4_400()}; }

std::expected<std::int32_t, std::string> offset_from_minutes(std::int64_t minutes) {
  if (minutes < -max_offset_minutes || minutes > max_offset_minutes)
    return std::unexpected(fmt::format(fmt::runtime(texts::bad_device_offset), minutes));
  return static_cast<std::int32_t>(minutes * 60);
}

std::expected<std::int32_t, std::string> offset(const DeviceProfile& profile) {
  return offset_from_minutes(profile.utc_offset_minutes);
}

namespace {

void write_mapping_members(json::Writer& w, const CsvMapping& m) {
  std::string delimiter;
  text::append_utf8(delimiter, m.delimiter);
  w.member("delimiter", delimiter);
  w.member("skip_rows", m.skip_rows);
  w.member("time", m.time);
  w.member("time_format", m.time_format);
  w.member("lat", m.lat);
  w.member("lon", m.lon);
  w.member("value", m.value);
  w.key("unit");
  measurement::write(w, m.unit);
  w.member("height", m.height);
  w.member("signal", m.signal);
  w.member("range", m.range);
  w.member("satellites", m.satellites);
  w.member("scanning", m.scanning);
}

json::Status read_delimiter(const json::Value& v, char32_t& out) {
  std::string s;
  OLVIX_TRY_READ(json::read(v, s));
  std::size_t pos = 0;
  if (s.empty()) return std::unexpected(std::string("invalid value: string \"\", expected a character"));
  const char32_t c = text::next_code_point(s, pos);
  if (pos != s.size()) return std::unexpected("invalid value: string \"" + s + "\", expected a character");
  out = c;
  return {};
}

json::Status read_mapping_members(const json::Value& v, CsvMapping& out) {
  CsvMapping m;
  const json::Value* delimiter = json::find(v, "delimiter");
  if (!delimiter) return std::unexpected(std::string("missing field `delimiter`"));
  OLVIX_TRY_READ(read_delimiter(*delimiter, m.delimiter));
  OLVIX_TRY_READ(json::required(v, "skip_rows", m.skip_rows));
  OLVIX_TRY_READ(json::required(v, "time", m.time));
  OLVIX_TRY_READ(json::required(v, "time_format", m.time_format));
  OLVIX_TRY_READ(json::required(v, "lat", m.lat));
  OLVIX_TRY_READ(json::required(v, "lon", m.lon));
  OLVIX_TRY_READ(json::required(v, "value", m.value));
  const json::Value* unit = json::find(v, "unit");
  if (!unit) return std::unexpected(std::string("missing field `unit`"));
  OLVIX_TRY_READ(measurement::read(*unit, m.unit));
  OLVIX_TRY_READ(json::optional(v, "height", m.height));
  OLVIX_TRY_READ(json::optional(v, "signal", m.signal));
  OLVIX_TRY_READ(json::optional(v, "range", m.range));
  OLVIX_TRY_READ(json::optional(v, "satellites", m.satellites));
  OLVIX_TRY_READ(json::optional(v, "scanning", m.scanning));
  out = std::move(m);
  return {};
}

}  // namespace

void write(json::Writer& w, const CsvMapping& m) {
  w.begin_object();
  write_mapping_members(w, m);
  w.end_object();
}

void write(json::Writer& w, const Format& f) {
  w.begin_object();
  if (const auto* csv = std::get_if<format::Csv>(&f)) {
    w.member("kind", "csv");
    write_mapping_members(w, csv->mapping);
  } else {
    w.member("kind", "blv");
  }
  w.end_object();
}

void write(json::Writer& w, const DeviceProfile& p) {
  w.begin_object();
  w.member("id", p.id);
  w.member("name", p.name);
  w.key("format");
  write(w, p.format);
  w.member("utc_offset_minutes", p.utc_offset_minutes);
  w.end_object();
}

json::Status read(const json::Value& v, CsvMapping& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct CsvMapping"));
  return read_mapping_members(v, out);
}

json::Status read(const json::Value& v, Format& out) {
  OLVIX_TRY_READ(json::expect_object(v, "internally tagged enum Format"));
  std::string kind;
  OLVIX_TRY_READ(json::required(v, "kind", kind));
  if (kind == "blv") {
    out = format::Blv{};
    return {};
  }
  if (kind == "csv") {
    format::Csv csv;
    OLVIX_TRY_READ(read_mapping_members(v, csv.mapping));
    out = std::move(csv);
    return {};
  }
  return std::unexpected("unknown variant `" + kind + "`, expected `blv` or `csv`");
}

json::Status read(const json::Value& v, DeviceProfile& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct DeviceProfile"));
  DeviceProfile p;
  OLVIX_TRY_READ(json::required(v, "id", p.id));
  OLVIX_TRY_READ(json::required(v, "name", p.name));
  const json::Value* format = json::find(v, "format");
  if (!format) return std::unexpected(std::string("missing field `format`"));
  OLVIX_TRY_READ(read(*format, p.format));
  OLVIX_TRY_READ(json::required(v, "utc_offset_minutes", p.utc_offset_minutes));
  out = std::move(p);
  return {};
}

}  // namespace olvix::devices
