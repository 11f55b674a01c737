#include "olvix/core/store/records.hpp"

namespace olvix::datetime {

void write(json::Writer& w, const Instant& t) {
  std::string text;
  append_rfc3339(text, t);
  w.string(text);
}

void write(json::Writer& w, const Date& d) { w.string(to_text(d)); }

json::Status read(const json::Value& v, Instant& out) {
  std::string text;
  OLVIX_TRY_READ(json::read(v, text));
  auto instant = parse_rfc3339(text);
  if (!instant) return std::unexpected(instant.error());
  out = *instant;
  return {};
}

json::Status read(const json::Value& v, Date& out) {
  std::string text;
  OLVIX_TRY_READ(json::read(v, text));
  auto date = parse_date(text);
  if (!date) return std::unexpected(date.error());
  out = *date;
  return {};
}

}  // namespace olvix::datetime

namespace olvix::store {

void write(json::Writer& w, const SiteObject& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("name", r.name);
  w.member("location", r.location);
  w.member("owner", r.owner);
  w.member("notes", r.notes);
  w.member("created", r.created);
  w.end_object();
}

void write(json::Writer& w, const SurveyDetails& r) {
  w.begin_object();
  w.member("customer", r.customer);
  w.member("basis", r.basis);
  w.member("carrier", r.carrier);
  w.member("device_serial", r.device_serial);
  w.member("conditions", r.conditions);
  w.member("team", r.team);
  w.member("conclusion", r.conclusion);
  w.end_object();
}

void write(json::Writer& w, const FlightFile& r) {
  w.begin_object();
  w.member("stored", r.stored);
  w.member("original", r.original);
  w.member("profile", r.profile);
  w.end_object();
}

void write(json::Writer& w, const Survey& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("object_id", r.object_id);
  w.member("date", r.date);
  w.member("title", r.title);
  w.member("created", r.created);
  w.member("flights", r.flights);
  w.member("photos", r.photos);
  w.member("settings", r.settings);
  w.member("details", r.details);
  w.end_object();
}

void write(json::Writer& w, const SurveyBrief& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("date", r.date);
  w.member("title", r.title);
  w.member("flights", r.flights);
  w.member("photos", r.photos);
  w.end_object();
}

void write(json::Writer& w, const ObjectEntry& r) {
  w.begin_object();
  w.member("object", r.object);
  w.member("surveys", r.surveys);
  w.end_object();
}

json::Status read(const json::Value& v, SiteObject& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct SiteObject"));
  SiteObject r;
  OLVIX_TRY_READ(json::required(v, "id", r.id));
  OLVIX_TRY_READ(json::required(v, "name", r.name));
  OLVIX_TRY_READ(json::optional(v, "location", r.location));
  OLVIX_TRY_READ(json::optional(v, "owner", r.owner));
  OLVIX_TRY_READ(json::optional(v, "notes", r.notes));
  OLVIX_TRY_READ(json::required(v, "created", r.created));
  out = std::move(r);
  return {};
}

json::Status read(const json::Value& v, SurveyDetails& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct SurveyDetails"));
  SurveyDetails r;
  OLVIX_TRY_READ(json::optional(v, "customer", r.customer));
  OLVIX_TRY_READ(json::optional(v, "basis", r.basis));
  OLVIX_TRY_READ(json::optional(v, "carrier", r.carrier));
  OLVIX_TRY_READ(json::optional(v, "device_serial", r.device_serial));
  OLVIX_TRY_READ(json::optional(v, "conditions", r.conditions));
  OLVIX_TRY_READ(json::optional(v, "team", r.team));
  OLVIX_TRY_READ(json::optional(v, "conclusion", r.conclusion));
  out = std::move(r);
  return {};
}

json::Status read(const json::Value& v, FlightFile& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct FlightFile"));
  FlightFile r;
  OLVIX_TRY_READ(json::required(v, "stored", r.stored));
  OLVIX_TRY_READ(json::optional(v, "original", r.original));
  OLVIX_TRY_READ(json::required(v, "profile", r.profile));
  out = std::move(r);
  return {};
}

json::Status read(const json::Value& v, Survey& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Survey"));
  Survey r;
  OLVIX_TRY_READ(json::required(v, "id", r.id));
  OLVIX_TRY_READ(json::required(v, "object_id", r.object_id));
  OLVIX_TRY_READ(json::required(v, "date", r.date));
  OLVIX_TRY_READ(json::optional(v, "title", r.title));
  OLVIX_TRY_READ(json::required(v, "created", r.created));
  OLVIX_TRY_READ(json::optional(v, "flights", r.flights));
  OLVIX_TRY_READ(json::optional(v, "photos", r.photos));
  OLVIX_TRY_READ(json::optional(v, "settings", r.settings));
  OLVIX_TRY_READ(json::optional(v, "details", r.details));
  out = std::move(r);
  return {};
}

}  // namespace olvix::store
