#include "olvix/core/measurement.hpp"

#include "olvix/core/store/records.hpp"

namespace olvix::measurement {

const char* unit_name(Unit unit) { return unit == Unit::LelM ? "LelM" : "PpmM"; }

void write(json::Writer& w, Unit unit) { w.string(unit_name(unit)); }

namespace {
std::expected<Unit, std::string> unit_from_name(const std::string& name) {
  if (name == "PpmM") return Unit::PpmM;
  if (name == "LelM") return Unit::LelM;
  return std::unexpected("unknown variant `" + name + "`, expected `PpmM` or `LelM`");
}
}  // namespace

json::Status read(const json::Value& v, Unit& out) {
  // A unit variant without data may also come as {"LelM": null}, the externally tagged form.
  if (v.is_object()) {
    if (v.size() != 1 || !v.begin().value().is_null())
      return std::unexpected(json::type_error(v, "variant identifier"));
    auto unit = unit_from_name(v.begin().key());
    if (!unit) return std::unexpected(unit.error());
    out = *unit;
    return {};
  }
  if (!v.is_string()) return std::unexpected(json::type_error(v, "variant identifier"));
  auto unit = unit_from_name(v.get_ref<const std::string&>());
  if (!unit) return std::unexpected(unit.error());
  out = *unit;
  return {};
}

void write(json::Writer& w, const Measurement& m) {
  w.begin_object();
  w.member("seq", m.seq);
  w.member("time", m.time);
  w.member("lat", m.lat);
  w.member("lon", m.lon);
  w.member("height", m.height);
  w.member("value", m.value);
  w.key("unit");
  write(w, m.unit);
  w.member("signal", m.signal);
  w.member("range", m.range);
  w.member("satellites", m.satellites);
  w.member("scanning", m.scanning);
  w.end_object();
}

}  // namespace olvix::measurement
