#include "olvix/core/prefs.hpp"

#include "olvix/core/file.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/text.hpp"

namespace olvix::prefs {

void write(json::Writer& w, const Requisites& r) {
  w.begin_object();
  w.member("organization", r.organization);
  w.member("department", r.department);
  w.member("address", r.address);
  w.member("contacts", r.contacts);
  w.member("executor_name", r.executor_name);
  w.member("executor_position", r.executor_position);
  w.member("approver_name", r.approver_name);
  w.member("approver_position", r.approver_position);
  w.end_object();
}

void write(json::Writer& w, const Preferences& p) {
  w.begin_object();
  w.member("requisites", p.requisites);
  w.member("display_utc_offset_minutes", p.display_utc_offset_minutes);
  w.member("default_settings", p.default_settings);
  w.member("profiles", p.profiles);
  w.end_object();
}

json::Status read(const json::Value& v, Requisites& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Requisites"));
  Requisites r;
  OLVIX_TRY_READ(json::optional(v, "organization", r.organization));
  OLVIX_TRY_READ(json::optional(v, "department", r.department));
  OLVIX_TRY_READ(json::optional(v, "address", r.address));
  OLVIX_TRY_READ(json::optional(v, "contacts", r.contacts));
  OLVIX_TRY_READ(json::optional(v, "executor_name", r.executor_name));
  OLVIX_TRY_READ(json::optional(v, "executor_position", r.executor_position));
  OLVIX_TRY_READ(json::optional(v, "approver_name", r.approver_name));
  OLVIX_TRY_READ(json::optional(v, "approver_position", r.approver_position));
  out = std::move(r);
  return {};
}

json::Status read(const json::Value& v, Preferences& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Preferences"));
  Preferences p;
  OLVIX_TRY_READ(json::optional(v, "requisites", p.requisites));
  OLVIX_TRY_READ(json::optional(v, "display_utc_offset_minutes", p.display_utc_offset_minutes));
  OLVIX_TRY_READ(json::optional(v, "default_settings", p.default_settings));
  OLVIX_TRY_READ(json::optional(v, "profiles", p.profiles));
  out = std::move(p);
  return {};
}

namespace {

std::expected<Preferences, std::string> load_text(const std::string& bytes) {
  if (!text::is_valid_utf8(bytes)) return std::unexpected(std::string("not UTF-8"));
  return json::from_text<Preferences>(bytes);
}

// Keeps a file that does not load as prefs.json.bad (replacing an older one), because the save
// that follows would replace it with the defaults the user was shown. The file stays in place
// until that save's rename, so a save that fails leaves it as it was.
std::expected<void, std::error_code> keep_if_damaged(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::filesystem::path bad = path;
  bad += ".bad";
  auto bytes = file::read(path);
  if (!bytes) {
    // Unreadable: it cannot be copied, so it is moved aside instead of being lost.
    std::filesystem::rename(path, bad, ec);
    if (ec) return std::unexpected(ec);
    return {};
  }
  if (load_text(*bytes)) return {};
  return store::write_file_atomic(bad, *bytes);
}

}  // namespace

Preferences Preferences::load(const std::filesystem::path& path) {
  auto bytes = file::read(path);
  if (!bytes) return Preferences{};
  auto prefs = load_text(*bytes);
  return prefs ? std::move(*prefs) : Preferences{};
}

std::expected<void, std::error_code> Preferences::save(const Preferences& prefs, const std::filesystem::path& path) {
  if (auto kept = keep_if_damaged(path); !kept) return kept;
  return store::write_file_atomic(path, json::to_text(prefs, json::Layout::indented));
}

std::vector<devices::DeviceProfile> Preferences::all_profiles(const Preferences& prefs) {
  std::vector<devices::DeviceProfile> all = devices::DeviceProfile::builtin();
  all.insert(all.end(), prefs.profiles.begin(), prefs.profiles.end());
  return all;
}

}  // namespace olvix::prefs
