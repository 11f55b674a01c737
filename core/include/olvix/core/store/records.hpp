// records.hpp: the persistent records of the survey store and the short records of the site list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"

namespace olvix::store {

struct SiteObject {
  std::string id;
  std::string name;
  std::string location;
  std::string owner;
  std::string notes;
  datetime::Instant created;
};

struct SurveyDetails {
  std::string customer;
  std::string basis;
  std::string carrier;
  std::string device_serial;
  std::string conditions;
  std::string team;
  std::string conclusion;
};

struct FlightFile {
  std::string stored;    // name of the copy in the survey's raw folder
  std::string original;  // source path as text
  devices::DeviceProfile profile;  // snapshot the log is always re-read with
};

struct Survey {
  std::string id;
  std::string object_id;
  datetime::Date date;
  std::string title;
  datetime::Instant created;
  std::vector<FlightFile> flights;
  std::vector<std::string> photos;
  settings::AnalysisSettings settings;
  SurveyDetails details;
};

struct SurveyBrief {
  std::string id;
  datetime::Date date;
  std::string title;
  std::uint64_t flights = 0;
  std::uint64_t photos = 0;
};

struct ObjectEntry {
  SiteObject object;
  std::vector<SurveyBrief> surveys;  // newest date first, then newest created
};

void write(json::Writer& w, const SiteObject& r);
void write(json::Writer& w, const SurveyDetails& r);
void write(json::Writer& w, const FlightFile& r);
void write(json::Writer& w, const Survey& r);
void write(json::Writer& w, const SurveyBrief& r);
void write(json::Writer& w, const ObjectEntry& r);

json::Status read(const json::Value& v, SiteObject& out);
json::Status read(const json::Value& v, SurveyDetails& out);
json::Status read(const json::Value& v, FlightFile& out);
json::Status read(const json::Value& v, Survey& out);

}  // namespace olvix::store

namespace olvix::datetime {
// Instants and dates in records: RFC 3339 text and YYYY-MM-DD text.
void write(json::Writer& w, const Instant& t);
void write(json::Writer& w, const Date& d);
json::Status read(const json::Value& v, Instant& out);
json::Status read(const json::Value& v, Date& out);
}  // namespace olvix::datetime
