// hotspots.hpp: the methane hotspots, isolated spikes and beam rings among a survey's readings.
//
// Only readings judged "ok" take part. Nadir readings are clustered around the strongest
// one; slant readings become rings that are attached to nadir hotspots, intersected into beam
// hotspots, or reported as beam rings. Pure: no state, never fails; empty input gives three
// empty lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "olvix/core/beams.hpp"
#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"

namespace olvix::hotspots {

// How a hotspot's position was found.
enum class Located : std::uint8_t { nadir, beams };

// One leak candidate. A flight index is the flight's position in the searched list.
struct Hotspot {
  std::uint64_t number = 0;  // 1-based position in the final list
  double lat = 0;
  double lon = 0;
  double peak_ppm_m = 0;
  datetime::Instant peak_time;
  std::uint64_t peak_flight = 0;
  std::uint64_t peak_seq = 0;
  double mean_ppm_m = 0;
  std::uint64_t points = 0;
  datetime::Instant first_time;
  datetime::Instant last_time;
  double extent_m = 0;
  std::optional<double> uncertainty_m;
  settings::Level level = settings::Level::background;
  std::optional<double> track_distance_m;  // filled in by the survey analysis
  Located located = Located::nadir;
  std::uint64_t slant_points = 0;
  std::uint64_t views = 0;
};

// A single reading standing out from its neighbours, or the peak of a too-small cluster.
struct Spike {
  std::uint64_t flight = 0;
  std::uint64_t seq = 0;
  double ppm_m = 0;
  double lat = 0;
  double lon = 0;
  datetime::Instant time;
};

// Slant beams that could not be intersected: a circle around the drone's position.
struct BeamRing {
  std::uint64_t flight = 0;
  std::uint64_t seq = 0;
  datetime::Instant time;
  double lat = 0;
  double lon = 0;
  double radius_m = 0;  // median radius of the set (the upper middle one for an even count)
  double peak_ppm_m = 0;
  std::uint64_t points = 0;
  settings::Level level = settings::Level::background;
};

struct HotspotSearch {
  std::vector<Hotspot> hotspots;  // highest peak first
  std::vector<Spike> spikes;      // highest first
  std::vector<BeamRing> rings;    // highest peak first
};

// The horizontal offset of a slant beam, or nothing for a reading that is not one: height
// and range known, range >= 1.3 × height, height >= 3 m, range > 0, and the offset
// √(r² − max(h, 0)²) greater than `slant_offset_m`, which must itself be above 0.
std::optional<double> slant_offset(const measurement::Measurement& m, double slant_offset_m);

// An elevated "ok" reading that is not a spike.
struct Candidate {
  std::optional<double> offset;  // present only for a slant reading
  std::size_t flight = 0;
  std::size_t reading = 0;
  double lat = 0;
  double lon = 0;
  double ppm_m = 0;
};

// The rings of stage 3 on the local plane of the strongest slant candidate.
struct SlantBeams {
  double ref_lat = 0;
  double ref_lon = 0;
  std::vector<beams::Ring> free;  // rings attached to no hotspot, in candidate order
};

// The whole search.
HotspotSearch find(std::span<const devices::Flight> flights, const settings::AnalysisSettings& settings);

// Stage 3: turns the slant candidates (sorted, strongest first) into rings, attaches each to
// the nadir hotspot its circle passes nearest (filling `slant_points` and `views`), and
// returns the rest. No slant candidate: an empty list.
SlantBeams slant_beams(std::span<const Candidate> candidates, std::span<Hotspot> nadir, double join_distance_m);

// Stage 4: intersects the free rings into beam hotspots, or reports them as beam rings,
// until none is left. Appends to `out.hotspots` and `out.rings`.
void beam_hotspot(std::span<const devices::Flight> flights, std::span<const Candidate> candidates,
                  const SlantBeams& slant, const settings::AnalysisSettings& settings, HotspotSearch& out);

const char* located_name(Located located);
void write(json::Writer& w, Located located);
void write(json::Writer& w, const Hotspot& h);
void write(json::Writer& w, const Spike& s);
void write(json::Writer& w, const BeamRing& r);
void write(json::Writer& w, const HotspotSearch& search);

}  // namespace olvix::hotspots
