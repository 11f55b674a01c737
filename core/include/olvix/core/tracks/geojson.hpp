// geojson.hpp: reads the lines and points of a GeoJSON text.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "olvix/core/json.hpp"
#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks::geojson {

// Deeper nesting than any GeoJSON needs (a MultiPolygon inside a Feature inside a collection
// is six levels); beyond it the text is refused instead of walked.
inline constexpr std::size_t max_depth = 128;

// Appends the geometry of one parsed value (Feature, FeatureCollection, GeometryCollection or a
// geometry) to `raw`; anything else yields nothing. Positions are [x, y, ...] arrays of numbers.
// Short polylines are kept here: `parse` drops them.
void walk(const json::Value& value, Raw& raw);

// The geometry `walk` would give for the parsed text, with short polylines dropped, read in one
// pass from the parser's events without building the document: memory is that of the result.
// One leading UTF-8 byte order mark is skipped.
// A text that is not JSON, or nests deeper than `max_depth`, is refused with "GeoJSON не
// разобрать: {}" naming the parser's reason; more than `max_positions` positions are refused
// as raw.hpp says; memory running out is `TrackError::Io`.
std::expected<Raw, TrackError> parse(std::string_view text);

}  // namespace olvix::tracks::geojson
