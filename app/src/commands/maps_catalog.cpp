// maps_catalog.cpp: the catalog reader, the built-in catalog, the catalog in force and the
// maps state.
#include "olvix/app/commands/maps_catalog.hpp"

#include <system_error>

#include "olvix/app/commands/maps.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"

// The built-in catalog, assembled into the program's read-only data byte for byte (the same
// way as the report's fonts), so it is read by the very reader that reads catalog.json.
__asm__(
    ".section .rodata.olvix_maps_catalog,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl olvix_maps_catalog_start\n"
    ".type olvix_maps_catalog_start,@object\n"
    "olvix_maps_catalog_start:\n"
    ".incbin \"" OLVIX_MAPS_CATALOG "\"\n"
    ".globl olvix_maps_catalog_end\n"
    "olvix_maps_catalog_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" {
extern const char olvix_maps_catalog_start[];
extern const char olvix_maps_catalog_end[];
}

namespace olvix::app::commands::maps {

namespace fs = std::filesystem;

namespace {

json::Status read_bounds(const json::Value& object, std::array<double, 4>& out) {
  const json::Value* v = json::find(object, "bounds");
  if (!v) return std::unexpected(std::string("missing field `bounds`"));
  if (!v->is_array()) return std::unexpected(json::type_error(*v, "an array of 4 numbers"));
  if (v->size() != 4)
    return std::unexpected("invalid length " + std::to_string(v->size()) + ", expected an array of length 4");
  for (std::size_t i = 0; i < 4; ++i) OLVIX_TRY_READ(json::read((*v)[i], out[i]));
  return {};
}

}  // namespace

json::Status read(const json::Value& v, CatalogRegion& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct CatalogRegion"));
  CatalogRegion r;
  OLVIX_TRY_READ(json::required(v, "id", r.id));
  OLVIX_TRY_READ(json::required(v, "name", r.name));
  OLVIX_TRY_READ(json::required(v, "district", r.district));
  OLVIX_TRY_READ(json::required(v, "file", r.file));
  OLVIX_TRY_READ(json::required(v, "size", r.size));
  OLVIX_TRY_READ(json::required(v, "sha256", r.sha256));
  OLVIX_TRY_READ(read_bounds(v, r.bounds));
  out = std::move(r);
  return {};
}

json::Status read(const json::Value& v, Catalog& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Catalog"));
  Catalog c;
  OLVIX_TRY_READ(json::required(v, "built", c.built));
  OLVIX_TRY_READ(json::required(v, "regions", c.regions));
  out = std::move(c);
  return {};
}

void write(json::Writer& w, const CatalogRegion& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("name", r.name);
  w.member("district", r.district);
  w.member("file", r.file);
  w.member("size", r.size);
  w.member("sha256", r.sha256);
  w.key("bounds");
  w.begin_array();
  for (double b : r.bounds) w.number(b);
  w.end_array();
  w.end_object();
}

void write(json::Writer& w, const Catalog& c) {
  w.begin_object();
  w.member("built", c.built);
  w.member("regions", c.regions);
  w.end_object();
}

std::optional<Catalog> read_catalog(std::string_view text) {
  auto catalog = json::from_text<Catalog>(text);
  if (!catalog) return std::nullopt;
  return std::move(*catalog);
}

bool is_plain_file_name(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::string_view built_in_catalog_text() {
  return {olvix_maps_catalog_start, static_cast<std::size_t>(olvix_maps_catalog_end - olvix_maps_catalog_start)};
}

namespace {

const Catalog& built_in_catalog() {
  // Should the carried text ever fail to read, an empty catalog takes its place.
  static const Catalog catalog = read_catalog(built_in_catalog_text()).value_or(Catalog{});
  return catalog;
}

// catalog.json's bytes, or nullopt when there is none that may be read.
std::optional<std::string> stored_text(const fs::path& folder) {
  auto bytes = file::read_whole(folder / "catalog.json", max_server_catalog_bytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The stored catalog unless there is none or it is older than the built-in one.
Catalog choose(std::optional<Catalog> stored) {
  if (stored && stored->built >= built_in_catalog().built) return std::move(*stored);
  return built_in_catalog();
}

Catalog choose(const std::optional<std::string>& stored) {
  if (!stored || !text::is_valid_utf8(*stored)) return built_in_catalog();
  return choose(read_catalog(*stored));
}

}  // namespace

Catalog load_catalog(const olvix::maps::store::MapStore& store) { return choose(stored_text(store.folder())); }

std::shared_ptr<const Catalog> CatalogCache::in_force(const fs::path& folder) {
  std::optional<std::string> text = stored_text(folder);
  std::lock_guard guard(mutex_);
  if (!in_force_ || text != text_) {
    in_force_ = std::make_shared<const Catalog>(choose(text));
    text_ = std::move(text);
  }
  return in_force_;
}

void CatalogCache::replaced(std::string text, Catalog catalog) {
  auto chosen = std::make_shared<const Catalog>(choose(std::optional<Catalog>(std::move(catalog))));
  std::lock_guard guard(mutex_);
  text_ = std::move(text);
  in_force_ = std::move(chosen);
}

void write(json::Writer& w, const MapsState& s) {
  w.begin_object();
  if (s.catalog) w.member("catalog", *s.catalog);
  else w.member("catalog", Catalog{});
  w.member("installed", s.installed);
  w.member("downloading", s.downloading);
  w.member("has_overview", s.has_overview);
  w.member("folder", s.folder);
  w.end_object();
}

MapsState state_of(const Maps& maps) {
  MapsState state;
  state.catalog = maps.catalog.in_force(maps.store->folder());
  state.installed = maps.store->installed();
  {
    std::lock_guard guard(maps.downloads_mutex);
    for (const auto& [id, flag] : maps.downloads) state.downloading.push_back(id);
  }
  state.has_overview = maps.store->has_overview();
  state.folder = text::path_text(maps.store->folder());
  return state;
}

}  // namespace olvix::app::commands::maps
