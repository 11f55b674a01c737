// prefs.hpp: the user's preferences file (act requisites, display offset, default settings,
// own device profiles).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "olvix/core/devices/profile.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"

namespace olvix::prefs {

struct Requisites {
  std::string organization;
  std::string department;
  std::string address;
  std::string contacts;
  std::string executor_name;
  std::string executor_position;
  std::string approver_name;
  std::string approver_position;
  friend bool operator==(const Requisites&, const Requisites&) = default;
};

struct Preferences {
  Requisites requisites;
  std::int32_t display_utc_offset_minutes = 180;
  settings::AnalysisSettings default_settings;
  std::vector<devices::DeviceProfile> profiles;
  friend bool operator==(const Preferences&, const Preferences&) = default;

  // Never fails: a missing, unreadable or damaged file gives the defaults.
  static Preferences load(const std::filesystem::path& path);
  // Writes the whole file durably and atomically. A file that failed to load is kept as
  // prefs.json.bad before it is replaced, so a damaged file never silently loses the user's
  // profiles and requisites.
  static std::expected<void, std::error_code> save(const Preferences& prefs, const std::filesystem::path& path);
  // The built-in profile first, then copies of the user's profiles.
  static std::vector<devices::DeviceProfile> all_profiles(const Preferences& prefs);
};

void write(json::Writer& w, const Requisites& r);
void write(json::Writer& w, const Preferences& p);
json::Status read(const json::Value& v, Requisites& out);
json::Status read(const json::Value& v, Preferences& out);

}  // namespace olvix::prefs
