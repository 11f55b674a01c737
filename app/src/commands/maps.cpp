// maps.cpp: the maps state, the `pmt` scheme, the short map commands and the table rows.
#include "olvix/app/commands/maps.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "answers.hpp"
#include "olvix/app/args.hpp"
#include "olvix/app/commands/maps_catalog.hpp"

#ifndef OLVIX_MAP_SERVERS
#define OLVIX_MAP_SERVERS ""
#endif

namespace olvix::app::commands::maps {

namespace fs = std::filesystem;

std::unique_ptr<Maps> Maps::open(const std::optional<fs::path>& overview_path, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a folder that cannot be made simply lists no regions
  auto maps = std::make_unique<Maps>();
  maps->store = MapStore::open(overview_path, folder);
  return maps;
}

std::unique_ptr<Maps> Maps::new_(const std::optional<fs::path>& resource_dir, const std::optional<fs::path>& data_dir) {
  std::optional<fs::path> overview;
  if (resource_dir) overview = *resource_dir / "maps" / "overview.pmtiles";
  fs::path folder;
  if (data_dir) {
    folder = *data_dir / "maps";
  } else {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    folder = temp / "corvanti-olvix" / "maps";
  }
  return open(overview, folder);
}

const Network& Network::configured() {
  static const Network network = [] {
    // The build joins the list with commas, which no origin holds.
    Network n;
    std::string_view list = OLVIX_MAP_SERVERS;
    while (!list.empty()) {
      const auto comma = list.find(',');
      if (const auto origin = list.substr(0, comma); !origin.empty()) n.servers.emplace_back(origin);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    return n;
  }();
  return network;
}

// ---- the `pmt` scheme ----

namespace {

// Decimal digits only, after at most one leading '+', fitting T; leading zeros allowed.
template <class T>
std::optional<T> parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part)
    if (c < '0' || c > '9') return std::nullopt;
  T value{};
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || ptr != part.data() + part.size()) return std::nullopt;
  return value;
}

SchemeResponse answer(int status, std::vector<std::uint8_t> body = {}, bool protobuf = false) {
  SchemeResponse r;
  r.status = status;
  if (protobuf) r.headers.emplace_back("Content-Type", "application/x-protobuf");
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  r.body = std::move(body);
  return r;
}

SchemeResponse tile_response_unguarded(const Maps& maps, std::string_view raw_path) {
  while (!raw_path.empty() && raw_path.front() == '/') raw_path.remove_prefix(1);
  while (!raw_path.empty() && raw_path.back() == '/') raw_path.remove_suffix(1);
  std::string_view parts[4];
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t slash = raw_path.find('/', start);
    if (count == 4) return answer(404);
    parts[count++] = raw_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (count != 4) return answer(404);
  bool detail = false;
  if (parts[0] == "detail") detail = true;
  else if (parts[0] != "overview") return answer(404);
  const auto z = parse_part<std::uint8_t>(parts[1]);
  const auto x = parse_part<std::uint32_t>(parts[2]);
  const auto y = parse_part<std::uint32_t>(parts[3]);
  if (!z || !x || !y) return answer(400);
  auto tile = maps.store->tile(detail, *z, *x, *y);
  if (!tile) return answer(500);
  if (!*tile) return answer(200);
  return answer(200, std::move(**tile), true);
}

}  // namespace

// Runs on a thread of its own with nothing above it: whatever goes wrong (an allocation that
// fails while the answer is made, too) is the lookup failure, never the end of the program.
SchemeResponse tile_response(const Maps& maps, std::string_view raw_path) {
  try {
    return tile_response_unguarded(maps, raw_path);
  } catch (...) {
  }
  // Out of memory even this answer may fail; the shell adds the origin header to a bare one.
  try {
    return answer(500);
  } catch (...) {
    return SchemeResponse{500, {}, {}, {}};
  }
}

// ---- short commands ----

namespace {

// How long a removal waits for the download of its region to stop.
constexpr auto remove_wait = std::chrono::seconds(15);

}  // namespace

Answer maps_state(const Maps& maps) { return json_answer(state_of(maps)); }

Answer maps_remove(Maps& maps, std::string_view id) {
  // A region being downloaded is cancelled first, and removed once its download has let go of
  // the part file; cancels are heard within a fraction of a second, and only the final hash
  // of a large file takes longer.
  {
    std::unique_lock lock(maps.downloads_mutex);
    if (auto it = maps.downloads.find(id); it != maps.downloads.end()) {
      it->second->store(true);
      if (!maps.download_ended.wait_for(lock, remove_wait, [&] { return !maps.downloads.contains(id); }))
        return message("Не удалось удалить карту: скачивание ещё не остановилось. Попробуйте ещё раз.");
    }
  }
  maps.store->forget(id);
  // Both files lie in the maps folder itself: an id with a slash names nothing there, and
  // one with a NUL would name another file of the folder once the path reaches the system.
  if (id.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos) {
    const fs::path folder = maps.store->folder();
    const fs::path installed = folder / fmt::format("{}.pmtiles", id);
    if (::unlink(installed.c_str()) != 0 && errno != ENOENT) {
      const std::error_code code(errno, std::generic_category());
      maps.store->rescan();
      return message(fmt::format("Не удалось удалить карту: {}", system_text(code)));
    }
    (void)::unlink((folder / fmt::format("{}.part", id)).c_str());
  }
  maps.store->rescan();
  return maps_state(maps);
}

void maps_cancel(Maps& maps, std::string_view id) {
  std::lock_guard guard(maps.downloads_mutex);
  if (auto it = maps.downloads.find(id); it != maps.downloads.end()) it->second->store(true);
}

// ---- the table ----

namespace {

std::unexpected<std::string> not_ready() { return message("Карты ещё не готовы: запуск не закончен."); }

const Network& network_of(const Context& context) {
  return context.network ? *context.network : Network::configured();
}

Answer state_body(Context& context, const json::Value&) {
  if (!context.maps) return not_ready();
  return maps_state(*context.maps);
}

Answer remove_body(Context& context, const json::Value& a) {
  OLVIX_ARG(id, args::text(a, "maps_remove", "id"));
  if (!context.maps) return not_ready();
  return maps_remove(*context.maps, id);
}

Answer cancel_body(Context& context, const json::Value& a) {
  OLVIX_ARG(id, args::text(a, "maps_cancel", "id"));
  if (!context.maps) return not_ready();
  maps_cancel(*context.maps, id);
  return empty_answer();
}

Answer refresh_body(Context& context, const json::Value&) {
  if (!context.maps) return not_ready();
  return maps_refresh_catalog(*context.maps, network_of(context));
}

Answer download_body(Context& context, const json::Value& a) {
  OLVIX_ARG(id, args::text(a, "maps_download", "id"));
  if (!context.maps) return not_ready();
  return maps_download(*context.maps, network_of(context), context.events, id);
}

Answer import_body(Context& context, const json::Value& a) {
  OLVIX_ARG(paths, args::texts(a, "maps_import", "paths"));
  if (!context.maps) return not_ready();
  return maps_import(*context.maps, paths);
}

constexpr Command rows[] = {
    {"maps_state", Runs::short_, state_body},
    {"maps_remove", Runs::short_, remove_body},
    {"maps_cancel", Runs::short_, cancel_body},
    {"maps_refresh_catalog", Runs::long_, refresh_body},
    {"maps_download", Runs::long_, download_body},
    {"maps_import", Runs::long_, import_body},
};

}  // namespace

std::span<const Command> table() { return rows; }

}  // namespace olvix::app::commands::maps
