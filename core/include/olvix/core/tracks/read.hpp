// read.hpp: turns one route file into a route in WGS84 degrees.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Larger route files than any survey network needs are refused as unreadable, and so are KMZ
// entries that inflate beyond it: reading them whole would take the application down.
inline constexpr std::uint64_t max_file_bytes = std::uint64_t{512} << 20;

// Reads KML, KMZ, GeoJSON (json, geojson), ESRI Shapefile (shp, with its .prj) or DXF by the
// file's extension, resolves the coordinate system from `options` and from what the file
// carries, converts every position and checks that it lies on the Earth. The route's id is
// empty; its name is the file's stem and its source the file name. Refusals: `TrackError`,
// with `need_crs` only when `options` say "auto" and the file carries no system.
// Not named `read`: the record readers of records.hpp are `read(const json::Value&, T&)`, and a
// path converts to a JSON value, so a call with options that are not const would be ambiguous.
std::expected<Track, TrackError> read_route(const std::filesystem::path& path, const TrackOptions& options);

}  // namespace olvix::tracks
