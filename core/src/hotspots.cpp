#include "olvix/core/hotspots.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "olvix/core/quality.hpp"
#include "search_math.hpp"

namespace olvix::hotspots {

namespace {

using detail::LocalPlane;
using measurement::Measurement;

constexpr double slant_range_ratio = 1.3;
constexpr double min_slant_height_m = 3.0;  // fixed: not the quality rule's min_height
constexpr double group_tolerance_m = 3.0;   // fixed: not join_distance_m
constexpr double min_beam_spread_deg = 25.0;
// Widens the boxes of the grids far beyond any rounding of the exact tests inside them.
constexpr double bound_slack = 1e-9;
// Cell numbers stay well inside int64 whatever the coordinates.
constexpr double max_cell = 4.0e15;

std::uint64_t min_count(const settings::HotspotSettings& s) { return s.min_points == 0 ? 1 : s.min_points; }

const Measurement& reading_of(std::span<const devices::Flight> flights, const Candidate& c) {
  return flights[c.flight].measurements[c.reading];
}

bool higher(double a, double b) { return detail::total_order_key(a) > detail::total_order_key(b); }

// "The highest; on equal values the later one wins", with NaN ignored while a number exists.
bool replaces_strongest(double candidate, double strongest) {
  return std::isnan(strongest) || candidate >= strongest;
}

std::int64_t cell_of(double v) {
  if (!(v >= -max_cell)) return static_cast<std::int64_t>(-max_cell);
  if (!(v <= max_cell)) return static_cast<std::int64_t>(max_cell);
  return static_cast<std::int64_t>(std::floor(v));
}

// ---------------------------------------------------------------- stage 1

void readings_into_candidates(std::span<const devices::Flight> flights, const settings::AnalysisSettings& settings,
                              std::vector<Spike>& spikes, std::vector<Candidate>& candidates) {
  const double elevated = settings.levels.elevated;
  const double spike_ratio = settings.hotspots.spike_ratio;
  std::vector<std::size_t> ok;
  std::vector<double> ok_ppm;
  for (std::size_t f = 0; f < flights.size(); ++f) {
    const auto& readings = flights[f].measurements;
    ok.clear();
    ok_ppm.clear();
    for (std::size_t i = 0; i < readings.size(); ++i) {
      if (quality::judge(readings[i], settings.quality) != quality::Quality::ok) continue;
      ok.push_back(i);
      ok_ppm.push_back(measurement::ppm_m(readings[i]));
    }
    for (std::size_t k = 0; k < ok.size(); ++k) {
      const double c = ok_ppm[k];
      if (elevated > c) continue;  // written this way round: a NaN concentration is not skipped
      const Measurement& m = readings[ok[k]];
      if (spike_ratio > 0) {
        double neighbours = 0;
        for (std::size_t j = k >= 2 ? k - 2 : 0; j <= k + 2 && j < ok.size(); ++j)
          if (j != k) neighbours = detail::max_ignoring_nan(neighbours, ok_ppm[j]);
        if (c > spike_ratio * detail::max_ignoring_nan(neighbours, elevated)) {
          spikes.push_back({f, m.seq, c, m.lat, m.lon, m.time});
          continue;
        }
      }
      candidates.push_back({slant_offset(m, settings.hotspots.slant_offset_m), f, ok[k], m.lat, m.lon, c});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return higher(a.ppm_m, b.ppm_m); });
}

// ---------------------------------------------------------------- stage 2

// The nadir candidates in cells of at least the join distance, sorted by (row, col, index),
// so that a seed finds every possible member in a few rows by binary search.
class NadirGrid {
 public:
  NadirGrid(std::span<const Candidate> candidates, double join_distance_m) {
    double lat_min = NAN, lat_max = NAN, lon_min = NAN;
    for (const auto& c : candidates) {
      if (c.offset || !std::isfinite(c.lat) || !std::isfinite(c.lon)) continue;
      lat_min = detail::min_ignoring_nan(lat_min, c.lat);
      lat_max = detail::max_ignoring_nan(lat_max, c.lat);
      lon_min = detail::min_ignoring_nan(lon_min, c.lon);
    }
    if (std::isnan(lat_min)) return;
    lat0_ = lat_min;
    lon0_ = lon_min;
    const double cell_m = std::max(std::abs(join_distance_m), 1.0);
    const double mid_cos = std::max(std::abs(std::cos((lat_min * 0.5 + lat_max * 0.5) * detail::deg_to_rad)), 1e-3);
    cell_lat_ = cell_m / detail::metres_per_degree;
    cell_lon_ = cell_m / (detail::metres_per_degree * mid_cos);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto& c = candidates[i];
      if (c.offset || !std::isfinite(c.lat) || !std::isfinite(c.lon)) continue;
      entries_.push_back({row(c.lat), col(c.lon), i});
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.row != b.row ? a.row < b.row : a.col != b.col ? a.col < b.col : a.index < b.index;
    });
  }

  // Every indexed candidate that can lie within `reach` metres of the seed: (unsorted).
  void near(const Candidate& seed, double reach_m, double cos0, std::vector<std::size_t>& out) const {
    out.clear();
    if (entries_.empty()) return;
    const double dlat = reach_m / detail::metres_per_degree * (1 + bound_slack);
    const double dlon = reach_m / (detail::metres_per_degree * std::abs(cos0)) * (1 + bound_slack);
    const auto row_lo = row(seed.lat - dlat), row_hi = row(seed.lat + dlat);
    const auto col_lo = col(seed.lon - dlon), col_hi = col(seed.lon + dlon);
    for (auto r = row_lo; r <= row_hi; ++r) {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{r, col_lo, 0},
                                 [](const Entry& a, const Entry& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
      if (it == entries_.end()) break;
      if (it->row != r) {
        // Skip empty rows in one step rather than one row at a time.
        if (it->row > row_hi) break;
        r = it->row - 1;
        continue;
      }
      for (; it != entries_.end() && it->row == r && it->col <= col_hi; ++it) out.push_back(it->index);
    }
  }

 private:
  struct Entry {
    std::int64_t row, col;
    std::size_t index;
  };
  std::int64_t row(double lat) const { return cell_of((lat - lat0_) / cell_lat_); }
  std::int64_t col(double lon) const { return cell_of((lon - lon0_) / cell_lon_); }

  double lat0_ = 0, lon0_ = 0, cell_lat_ = 1, cell_lon_ = 1;
  std::vector<Entry> entries_;
};

Hotspot nadir_hotspot(std::span<const devices::Flight> flights, std::span<const Candidate> candidates,
                      std::span<const std::size_t> members, const settings::Levels& levels) {
  const Candidate& s = candidates[members.front()];
  const Measurement& peak = reading_of(flights, s);
  Hotspot h;
  h.lat = s.lat;
  h.lon = s.lon;
  h.peak_ppm_m = s.ppm_m;
  h.peak_time = peak.time;
  h.peak_flight = s.flight;
  h.peak_seq = peak.seq;
  h.first_time = peak.time;
  h.last_time = peak.time;
  double sum = 0;
  double extent = 0;
  for (std::size_t index : members) {
    const Candidate& c = candidates[index];
    const auto& t = reading_of(flights, c).time;
    sum += c.ppm_m;
    h.first_time = std::min(h.first_time, t);
    h.last_time = std::max(h.last_time, t);
    extent = detail::max_ignoring_nan(extent, detail::haversine_m(s.lat, s.lon, c.lat, c.lon));
  }
  h.points = members.size();
  h.mean_ppm_m = sum / static_cast<double>(members.size());
  h.extent_m = extent;
  if (peak.range && *peak.range > 0) {
    const double r = *peak.range;
    const double hp = peak.height ? detail::max_ignoring_nan(0.0, *peak.height) : 0.0;
    h.uncertainty_m = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
  }
  h.level = levels.level_of(h.peak_ppm_m);
  h.located = Located::nadir;
  return h;
}

void nadir_hotspots(std::span<const devices::Flight> flights, std::span<const Candidate> candidates,
                    const settings::AnalysisSettings& settings, HotspotSearch& out) {
  const double join = settings.hotspots.join_distance_m;
  const double join2 = join * join;
  const std::uint64_t needed = min_count(settings.hotspots);
  // Slant candidates never seed or join a nadir cluster.
  std::vector<bool> marked(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) marked[i] = candidates[i].offset.has_value();
  const NadirGrid grid(candidates, join);
  std::vector<std::size_t> near;
  std::vector<std::size_t> members;
  std::size_t seed = 0;
  while (true) {
    while (seed < candidates.size() && marked[seed]) ++seed;
    if (seed == candidates.size()) break;
    const Candidate& s = candidates[seed];
    const LocalPlane plane(s.lat, s.lon);
    auto is_member = [&](const Candidate& c) {
      const double n = plane.north(c.lat);
      const double e = plane.east(c.lon);
      return n * n + e * e <= join2;
    };
    // The seed is always a member, even when its own distance is NaN: otherwise it would
    // stay unmarked and be picked as the seed again forever.
    members.assign(1, seed);
    marked[seed] = true;
    const bool indexable = std::isfinite(s.lat) && std::isfinite(s.lon) && std::isfinite(plane.cos0) &&
                           plane.cos0 != 0 && std::isfinite(join);
    if (indexable) {
      grid.near(s, std::abs(join), plane.cos0, near);
      std::sort(near.begin(), near.end());
      for (std::size_t index : near)
        if (!marked[index] && is_member(candidates[index])) members.push_back(index);
    } else if (!std::isnan(join2) && std::isfinite(s.lat) && std::isfinite(s.lon)) {
      // Only an infinite join distance gets here (a seed with a non-finite position has no
      // other member, and a NaN distance admits none): the plain scan.
      for (std::size_t index = seed + 1; index < candidates.size(); ++index)
        if (!marked[index] && is_member(candidates[index])) members.push_back(index);
    }
    for (std::size_t index : members) marked[index] = true;
    if (members.size() < needed) {
      const Measurement& m = reading_of(flights, s);
      out.spikes.push_back({s.flight, m.seq, s.ppm_m, s.lat, s.lon, m.time});
    } else {
      out.hotspots.push_back(nadir_hotspot(flights, candidates, members, settings.levels));
    }
  }
}

// ---------------------------------------------------------------- stage 3

// Nadir hotspots on the reference plane in horizontal bands, sorted by (band, x, index):
// a ring visits only the bands its circle crosses and, per band, the x ranges of its annulus.
class HotspotGrid {
 public:
  HotspotGrid(std::span<const double> xs, std::span<const double> ys, double join_distance_m)
      : xs_(xs), ys_(ys), band_(std::max(std::abs(join_distance_m), 4.0)) {
    if (!std::isfinite(band_)) band_ = 4.0;
    for (std::size_t i = 0; i < xs.size(); ++i)
      if (std::isfinite(xs[i]) && std::isfinite(ys[i])) entries_.push_back({cell_of(ys[i] / band_), xs[i], i});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.band != b.band ? a.band < b.band : a.x != b.x ? a.x < b.x : a.index < b.index;
    });
  }

  // The hotspot with the smallest residual within 0.1 r + join, the earlier one on a tie.
  std::optional<std::size_t> attach(const beams::Ring& ring, double join_distance_m) const {
    const double width = 0.1 * ring.r + join_distance_m;
    if (!(width >= 0)) return std::nullopt;
    std::optional<std::size_t> best;
    double best_residual = 0;
    auto consider = [&](std::size_t i) {
      const double residual = std::abs(std::hypot(xs_[i] - ring.x, ys_[i] - ring.y) - ring.r);
      if (!(residual <= width)) return;
      if (!best || residual < best_residual || (residual == best_residual && i < *best)) {
        best = i;
        best_residual = residual;
      }
    };
    const double reach = ring.r + width;
    const bool finite = std::isfinite(ring.x) && std::isfinite(ring.y) && std::isfinite(ring.r) && std::isfinite(width);
    const double slack = bound_slack * (std::abs(reach) + std::abs(ring.x) + std::abs(ring.y) + band_ + 1.0);
    const double band_lo = std::floor((ring.y - reach - slack) / band_);
    const double band_hi = std::floor((ring.y + reach + slack) / band_);
    if (!finite || !(band_hi - band_lo <= static_cast<double>(entries_.size()) + 64)) {
      // Infinite rings match by rules no grid can express, and a huge circle crosses more
      // bands than there are hotspots: test them all.
      for (std::size_t i = 0; i < xs_.size(); ++i) consider(i);
      return best;
    }
    if (!(reach >= 0)) return std::nullopt;
    const double outer = reach + slack;
    const double inner = ring.r - width - slack;
    auto scan = [&](std::int64_t band, double x_lo, double x_hi) {
      auto it = std::lower_bound(entries_.begin(), entries_.end(), band, [&](const Entry& e, std::int64_t b) { return e.band < b; });
      it = std::lower_bound(it, entries_.end(), x_lo, [&](const Entry& e, double x) { return e.band == band && e.x < x; });
      for (; it != entries_.end() && it->band == band && it->x <= x_hi; ++it) consider(it->index);
    };
    for (auto band = cell_of(band_lo); band <= cell_of(band_hi); ++band) {
      const double top = static_cast<double>(band) * band_ - ring.y;  // band edges relative to the centre
      const double bottom = static_cast<double>(band + 1) * band_ - ring.y;
      const double edge_slack = slack + band_ * bound_slack;
      const double min_dy = std::max(0.0, std::max(top, -bottom) - edge_slack);
      const double max_dy = std::max(std::abs(top), std::abs(bottom)) + edge_slack;
      const double out2 = outer * outer - min_dy * min_dy;
      const double half_out = (out2 > 0 ? std::sqrt(out2) : 0.0) + slack;
      double half_in = 0;
      if (inner > max_dy) half_in = std::sqrt(inner * inner - max_dy * max_dy) - slack;
      if (half_in > 0) {
        scan(band, ring.x - half_out, ring.x - half_in);
        scan(band, ring.x + half_in, ring.x + half_out);
      } else {
        scan(band, ring.x - half_out, ring.x + half_out);
      }
    }
    return best;
  }

 private:
  struct Entry {
    std::int64_t band;
    double x;
    std::size_t index;
  };
  std::span<const double> xs_, ys_;
  double band_;
  std::vector<Entry> entries_;
};

// Distinct drone positions: a centre counts when it is farther than the join distance from
// every centre kept before it.
std::uint64_t count_views(std::span<const beams::Ring* const> rings, double join_distance_m) {
  std::vector<const beams::Ring*> kept;
  for (const beams::Ring* ring : rings) {
    const bool distinct = std::all_of(kept.begin(), kept.end(), [&](const beams::Ring* k) {
      return std::hypot(ring->x - k->x, ring->y - k->y) > join_distance_m;
    });
    if (distinct) kept.push_back(ring);
  }
  return kept.size();
}

// ---------------------------------------------------------------- stage 4

// Free rings lying on top of each other (within 3 m in x, y and r of a group's first ring),
// found through a hash of 3 m cells holding each group's first ring.
class RingGroups {
 public:
  void build(std::span<const beams::Ring> free) {
    rings_.clear();
    group_of_.assign(free.size(), 0);
    next_.clear();
    std::size_t slots = 16;
    while (slots < free.size() * 2) slots *= 2;
    table_.assign(slots, Slot{});
    for (std::size_t i = 0; i < free.size(); ++i) {
      const auto& ring = free[i];
      const auto joined = find(ring);
      if (joined) {
        auto& group = rings_[*joined];
        group.weight += ring.weight;
        group_of_[i] = *joined;
        continue;
      }
      const std::size_t id = rings_.size();
      rings_.push_back({ring.x, ring.y, ring.r, ring.weight, id});
      next_.push_back(none);
      group_of_[i] = id;
      if (std::isfinite(ring.x) && std::isfinite(ring.y)) insert(cell_of(ring.x / group_tolerance_m), cell_of(ring.y / group_tolerance_m), id);
    }
  }
  std::span<const beams::Ring> rings() const { return rings_; }
  std::size_t group_of(std::size_t free_index) const { return group_of_[free_index]; }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  struct Slot {
    std::int64_t cx = 0, cy = 0;
    std::size_t head = none, tail = none;
  };

  static bool close(const beams::Ring& group, const beams::Ring& ring) {
    return std::abs(group.x - ring.x) <= group_tolerance_m && std::abs(group.y - ring.y) <= group_tolerance_m &&
           std::abs(group.r - ring.r) <= group_tolerance_m;
  }

  Slot& slot(std::int64_t cx, std::int64_t cy) {
    return table_[probe(cx, cy)];
  }
  std::size_t probe(std::int64_t cx, std::int64_t cy) const {
    auto h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(cy) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    std::size_t i = static_cast<std::size_t>(h) & (table_.size() - 1);
    while (table_[i].head != none && (table_[i].cx != cx || table_[i].cy != cy)) i = (i + 1) & (table_.size() - 1);
    return i;
  }
  void insert(std::int64_t cx, std::int64_t cy, std::size_t id) {
    Slot& s = slot(cx, cy);
    if (s.head == none) {
      s = {cx, cy, id, id};
    } else {
      next_[s.tail] = id;
      s.tail = id;
    }
  }
  // The first group (lowest id) whose ring the given one lies on.
  std::optional<std::size_t> find(const beams::Ring& ring) const {
    if (!std::isfinite(ring.x) || !std::isfinite(ring.y) || !std::isfinite(ring.r)) return std::nullopt;
    std::optional<std::size_t> best;
    const double reach = group_tolerance_m * (1 + 1e-4);
    for (auto cx = cell_of((ring.x - reach) / group_tolerance_m); cx <= cell_of((ring.x + reach) / group_tolerance_m); ++cx) {
      for (auto cy = cell_of((ring.y - reach) / group_tolerance_m); cy <= cell_of((ring.y + reach) / group_tolerance_m); ++cy) {
        const Slot& s = table_[probe(cx, cy)];
        if (s.head == none) continue;
        for (std::size_t id = s.head; id != none && (!best || id < *best); id = next_[id]) {
          if (close(rings_[id], ring)) {
            best = id;
            break;
          }
        }
      }
    }
    return best;
  }

  std::vector<beams::Ring> rings_;
  std::vector<std::size_t> group_of_;
  std::vector<std::size_t> next_;  // next group in the same cell, in id order
  std::vector<Slot> table_;
};

double median_radius(std::vector<double>& radii) {
  std::sort(radii.begin(), radii.end(),
            [](double a, double b) { return detail::total_order_key(a) < detail::total_order_key(b); });
  return radii[radii.size() / 2];
}

}  // namespace

std::optional<double> slant_offset(const measurement::Measurement& m, double slant_offset_m) {
  if (!(slant_offset_m > 0) || !m.height || !m.range) return std::nullopt;
  const double h = *m.height;
  const double r = *m.range;
  if (!(r >= slant_range_ratio * h) || !(h >= min_slant_height_m) || !(r > 0)) return std::nullopt;
  const double hp = detail::max_ignoring_nan(0.0, h);
  const double offset = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
  if (!(offset > slant_offset_m)) return std::nullopt;
  return offset;
}

SlantBeams slant_beams(std::span<const Candidate> candidates, std::span<Hotspot> nadir, double join_distance_m) {
  SlantBeams out;
  const auto first = std::find_if(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.offset.has_value(); });
  if (first == candidates.end()) return out;
  out.ref_lat = first->lat;
  out.ref_lon = first->lon;
  const LocalPlane plane(out.ref_lat, out.ref_lon);
  std::vector<double> hx(nadir.size()), hy(nadir.size());
  for (std::size_t i = 0; i < nadir.size(); ++i) {
    hx[i] = plane.east(nadir[i].lon);
    hy[i] = plane.north(nadir[i].lat);
  }
  const HotspotGrid grid(hx, hy, join_distance_m);
  std::vector<beams::Ring> rings;
  std::vector<std::size_t> attached_to;  // per ring; nadir.size() for a free ring
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (!c.offset) continue;
    const beams::Ring ring{plane.east(c.lon), plane.north(c.lat), *c.offset, std::log10(c.ppm_m + 1), i};
    const auto hotspot = nadir.empty() ? std::nullopt : grid.attach(ring, join_distance_m);
    rings.push_back(ring);
    attached_to.push_back(hotspot ? *hotspot : nadir.size());
    if (!hotspot) out.free.push_back(ring);
  }
  // Rings per hotspot in ring order, for the views.
  std::vector<std::size_t> start(nadir.size() + 2, 0);
  for (std::size_t h : attached_to) ++start[h + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<const beams::Ring*> by_hotspot(rings.size());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < rings.size(); ++i) by_hotspot[fill[attached_to[i]]++] = &rings[i];
  for (std::size_t h = 0; h < nadir.size(); ++h) {
    const std::span<const beams::Ring* const> mine(by_hotspot.data() + start[h], start[h + 1] - start[h]);
    nadir[h].slant_points = mine.size();
    nadir[h].views = count_views(mine, join_distance_m);
  }
  return out;
}

void beam_hotspot(std::span<const devices::Flight> flights, std::span<const Candidate> candidates,
                  const SlantBeams& slant, const settings::AnalysisSettings& settings, HotspotSearch& out) {
  const double join = settings.hotspots.join_distance_m;
  const std::uint64_t needed = min_count(settings.hotspots);
  const double ref_cos = std::cos(slant.ref_lat * detail::deg_to_rad);
  std::vector<beams::Ring> free = slant.free;
  std::vector<beams::Ring> rest;
  std::vector<bool> member_group;
  std::vector<bool> leaves;
  std::vector<double> radii;
  RingGroups groups;
  auto ppm_of = [&](const beams::Ring& ring) { return candidates[ring.id].ppm_m; };
  while (!free.empty()) {
    groups.build(free);
    leaves.assign(free.size(), false);
    const auto fix = beams::locate(groups.rings(), join, min_beam_spread_deg);
    std::uint64_t used = 0;
    if (fix) {
      member_group.assign(groups.rings().size(), false);
      for (auto id : fix->members) member_group[id] = true;
      for (std::size_t i = 0; i < free.size(); ++i) {
        if (member_group[groups.group_of(i)]) {
          leaves[i] = true;
          ++used;
        }
      }
    }
    if (fix && used >= needed) {
      std::size_t strongest = free.size();
      double sum = 0;
      Hotspot h;
      bool first = true;
      for (std::size_t i = 0; i < free.size(); ++i) {
        if (!leaves[i]) continue;
        const double c = ppm_of(free[i]);
        sum += c;
        if (strongest == free.size() || replaces_strongest(c, ppm_of(free[strongest]))) strongest = i;
        const auto& t = reading_of(flights, candidates[free[i].id]).time;
        h.first_time = first ? t : std::min(h.first_time, t);
        h.last_time = first ? t : std::max(h.last_time, t);
        first = false;
      }
      const Candidate& peak = candidates[free[strongest].id];
      const Measurement& m = reading_of(flights, peak);
      h.lat = slant.ref_lat + fix->y / detail::metres_per_degree;
      h.lon = slant.ref_lon + fix->x / (detail::metres_per_degree * ref_cos);
      h.peak_ppm_m = peak.ppm_m;
      h.peak_time = m.time;
      h.peak_flight = peak.flight;
      h.peak_seq = m.seq;
      h.mean_ppm_m = sum / static_cast<double>(used);
      h.points = used;
      h.slant_points = used;
      h.views = fix->views;
      h.extent_m = 0;
      h.uncertainty_m = std::isnan(fix->rms_m) ? 5.0 : std::max(2 * fix->rms_m, 5.0);
      h.level = settings.levels.level_of(h.peak_ppm_m);
      h.located = Located::beams;
      out.hotspots.push_back(h);
    } else {
      std::size_t strongest = 0;
      for (std::size_t i = 1; i < free.size(); ++i)
        if (replaces_strongest(ppm_of(free[i]), ppm_of(free[strongest]))) strongest = i;
      const beams::Ring s = free[strongest];
      radii.clear();
      for (std::size_t i = 0; i < free.size(); ++i) {
        const auto& ring = free[i];
        // The strongest ring always belongs to its own set, so every pass removes a ring
        // even when a negative join distance or a NaN position would leave it out.
        const bool in_set = i == strongest || (std::hypot(ring.x - s.x, ring.y - s.y) <= join &&
                                               std::abs(ring.r - s.r) <= 0.1 * s.r + join);
        leaves[i] = in_set;
        if (in_set) radii.push_back(ring.r);
      }
      const Candidate& peak = candidates[s.id];
      const Measurement& m = reading_of(flights, peak);
      BeamRing ring;
      ring.flight = peak.flight;
      ring.seq = m.seq;
      ring.time = m.time;
      ring.lat = peak.lat;
      ring.lon = peak.lon;
      ring.points = radii.size();
      ring.radius_m = median_radius(radii);
      ring.peak_ppm_m = peak.ppm_m;
      ring.level = settings.levels.level_of(ring.peak_ppm_m);
      out.rings.push_back(ring);
    }
    rest.clear();
    for (std::size_t i = 0; i < free.size(); ++i)
      if (!leaves[i]) rest.push_back(free[i]);
    free.swap(rest);
  }
}

HotspotSearch find(std::span<const devices::Flight> flights, const settings::AnalysisSettings& settings) {
  HotspotSearch out;
  std::vector<Candidate> candidates;
  readings_into_candidates(flights, settings, out.spikes, candidates);
  nadir_hotspots(flights, candidates, settings, out);
  const SlantBeams slant = slant_beams(candidates, out.hotspots, settings.hotspots.join_distance_m);
  beam_hotspot(flights, candidates, slant, settings, out);
  std::stable_sort(out.hotspots.begin(), out.hotspots.end(),
                   [](const Hotspot& a, const Hotspot& b) { return higher(a.peak_ppm_m, b.peak_ppm_m); });
  std::stable_sort(out.spikes.begin(), out.spikes.end(), [](const Spike& a, const Spike& b) { return higher(a.ppm_m, b.ppm_m); });
  std::stable_sort(out.rings.begin(), out.rings.end(),
                   [](const BeamRing& a, const BeamRing& b) { return higher(a.peak_ppm_m, b.peak_ppm_m); });
  for (std::size_t i = 0; i < out.hotspots.size(); ++i) out.hotspots[i].number = i + 1;
  return out;
}

// ---------------------------------------------------------------- JSON

namespace {
void instant(json::Writer& w, std::string_view key, const datetime::Instant& t) {
  w.key(key);
  w.string(datetime::to_rfc3339(t));
}
}  // namespace

const char* located_name(Located located) { return located == Located::beams ? "beams" : "nadir"; }

void write(json::Writer& w, Located located) { w.string(located_name(located)); }

void write(json::Writer& w, const Hotspot& h) {
  w.begin_object();
  w.member("number", h.number);
  w.member("lat", h.lat);
  w.member("lon", h.lon);
  w.member("peak_ppm_m", h.peak_ppm_m);
  instant(w, "peak_time", h.peak_time);
  w.member("peak_flight", h.peak_flight);
  w.member("peak_seq", h.peak_seq);
  w.member("mean_ppm_m", h.mean_ppm_m);
  w.member("points", h.points);
  instant(w, "first_time", h.first_time);
  instant(w, "last_time", h.last_time);
  w.member("extent_m", h.extent_m);
  w.member("uncertainty_m", h.uncertainty_m);
  w.member("level", h.level);
  w.member("track_distance_m", h.track_distance_m);
  w.member("located", h.located);
  w.member("slant_points", h.slant_points);
  w.member("views", h.views);
  w.end_object();
}

void write(json::Writer& w, const Spike& s) {
  w.begin_object();
  w.member("flight", s.flight);
  w.member("seq", s.seq);
  w.member("ppm_m", s.ppm_m);
  w.member("lat", s.lat);
  w.member("lon", s.lon);
  instant(w, "time", s.time);
  w.end_object();
}

void write(json::Writer& w, const BeamRing& r) {
  w.begin_object();
  w.member("flight", r.flight);
  w.member("seq", r.seq);
  instant(w, "time", r.time);
  w.member("lat", r.lat);
  w.member("lon", r.lon);
  w.member("radius_m", r.radius_m);
  w.member("peak_ppm_m", r.peak_ppm_m);
  w.member("points", r.points);
  w.member("level", r.level);
  w.end_object();
}

void write(json::Writer& w, const HotspotSearch& search) {
  w.begin_object();
  w.member("hotspots", search.hotspots);
  w.member("spikes", search.spikes);
  w.member("rings", search.rings);
  w.end_object();
}

}  // namespace olvix::hotspots
