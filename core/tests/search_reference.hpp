// search_reference.hpp: a plain, slow transcription of beam location and the hotspot search,
// kept only to prove that the fast code gives exactly the same answers.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <array>

#include "olvix/core/beams.hpp"
#include "olvix/core/hotspots.hpp"
#include "olvix/core/quality.hpp"

namespace olvix::reference {

// Locates a source from distance rings and finds hotspots in flights by trying every grid node and
// every pair, as the yardstick for the fast code. find sorts the strong readings into spikes,
// nadir candidates and slant beams, clusters the nadir ones around the strongest, attaches beams
// to those clusters, and passes the beams left over to locate until none remain. Candidates are
// sorted once and then addressed by index, which also serves as ring id, so that list must not be
// reordered later. Results are compared exactly, so the order of sums, the tie-breaks and the
// treatment of NaN all matter.
inline double nan_max(double a, double b) { return std::isnan(a) ? b : (b > a ? b : a); }
// NaN on either side gives way to the other number, which lets locate start its bounds at NaN as
// "nothing seen yet". Only two NaN give NaN.
inline double nan_min(double a, double b) { return std::isnan(a) ? b : (b < a ? b : a); }
// Flipping the lower 63 bits of negative numbers makes integer order agree with numeric order. It
// puts -0.0 before 0.0 and gives NaN a fixed place, so the sorts get a valid ordering for any
// input.
inline bool total_less(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

// ---------------------------------------------------------------- beams::locate, every node
inline std::optional<beams::BeamFix> locate(std::span<const beams::Ring> rings, double tol, double min_spread) {
  using beams::Ring;
  if (rings.size() < 2) return std::nullopt;
  // The slack grows with the radius: a ring of 50 m with tol 10 accepts points up to 15 m off its
  // line.
  auto passes = [&](const Ring& ring, double px, double py) {
    return std::abs(std::hypot(ring.x - px, ring.y - py) - ring.r) <= 0.1 * ring.r + tol;
  };
  double big_r = 0, min_x = NAN, max_x = NAN, min_y = NAN, max_y = NAN;
  for (const auto& ring : rings) {
    big_r = nan_max(big_r, ring.r);
    min_x = nan_min(min_x, ring.x);
    max_x = nan_max(max_x, ring.x);
    min_y = nan_min(min_y, ring.y);
    max_y = nan_max(max_y, ring.y);
  }
  // A source lies one radius away from a ring's centre, so the box around the centres is widened
  // by the largest radius.
  const double lo_x = min_x - big_r, hi_x = max_x + big_r, lo_y = min_y - big_r, hi_y = max_y + big_r;
  // The longer side gets about 250 steps, but a step is never under 1 m: a 1000 m box uses 4 m, a
  // 100 m box uses 1 m.
  const double step = std::max(std::max(hi_x - lo_x, hi_y - lo_y) / 250.0, 1.0);
  // An infinite bound would keep the grid loops running forever, and a NaN one would skip them.
  for (double v : {lo_x, hi_x, lo_y, hi_y, step, tol})
    if (!std::isfinite(v)) return std::nullopt;
  // For huge coordinates the step can vanish in rounding, as 1e17 + 1 does, and the loops below
  // would then never advance.
  for (double v : {lo_x, hi_x, lo_y, hi_y})
    if (v + step == v) return std::nullopt;
  double best_score = 0, best_x = 0, best_y = 0;
  bool found = false;
  for (double y = lo_y; y <= hi_y; y += step) {
    for (double x = lo_x; x <= hi_x; x += step) {
      double score = 0;
      for (const auto& ring : rings)
        if (passes(ring, x, y)) score += ring.weight;
      // The strict test keeps the first of equal nodes, lowest y and then lowest x, and demands a
      // positive score, so rings whose weights sum to zero or less give no fix.
      if (score > best_score) {
        best_score = score;
        best_x = x;
        best_y = y;
        found = true;
      }
    }
  }
  if (!found) return std::nullopt;
  // Membership is frozen while the point is refined; otherwise the cost would jump whenever a ring
  // dropped in or out.
  std::vector<Ring> members;
  for (const auto& ring : rings)
    if (passes(ring, best_x, best_y)) members.push_back(ring);
  auto cost = [&](double px, double py) {
    double sum = 0;
    for (const auto& ring : members) {
      const double d = std::hypot(ring.x - px, ring.y - py) - ring.r;
      sum += ring.weight * (d * d);
    }
    return sum;
  };
  double x = best_x, y = best_y;
  // The search starts wide enough to leave the grid node: big_r 100, tol 15 and step 2 give 25 m,
  // which takes nine halvings to fall below 0.05.
  double s = nan_max(0.1 * big_r + tol, 2 * step);
  while (s > 0.05) {
    bool moved = false;
    // A factor of 0.7 on both axes makes the diagonal moves about as long as the straight ones.
    const double d = 0.7 * s;
    const double dx[8] = {s, -s, 0, 0, d, -d, d, -d};
    const double dy[8] = {0, 0, s, -s, d, d, -d, -d};
    for (int i = 0; i < 8; ++i) {
      const double px = x + dx[i], py = y + dy[i];
      // An improvement is taken at once, so the remaining directions start from the new point. The
      // cost must fall strictly, so a NaN cost moves nothing.
      if (cost(px, py) < cost(x, y)) {
        x = px;
        y = py;
        moved = true;
      }
    }
    if (!moved) s *= 0.5;
  }
  // The point has moved since the members were chosen, so they are picked again from all the
  // rings.
  members.clear();
  for (const auto& ring : rings)
    if (passes(ring, x, y)) members.push_back(ring);
  // Each view holds a mean x, a mean y and a count. Rings within tol of a view's mean join the
  // first such view, so repeated shots from one spot don't pass for separate bearings.
  std::vector<std::array<double, 3>> views;
  for (const auto& ring : members) {
    bool joined = false;
    for (auto& v : views) {
      if (std::hypot(ring.x - v[0], ring.y - v[1]) <= tol) {
        // Running mean: a mean of 10 over 2 rings plus a ring at 16 gives (20 + 16) / 3 = 12.
        v[0] = (v[0] * v[2] + ring.x) / (v[2] + 1);
        v[1] = (v[1] * v[2] + ring.y) / (v[2] + 1);
        v[2] += 1;
        joined = true;
        break;
      }
    }
    if (!joined) views.push_back({ring.x, ring.y, 1});
  }
  if (views.size() < 2) return std::nullopt;
  std::vector<double> bearings;
  for (const auto& v : views) bearings.push_back(std::atan2(v[1] - y, v[0] - x) * 57.29577951308232);
  std::stable_sort(bearings.begin(), bearings.end(), total_less);
  // This is the gap across the ±180 degree seam. Bearings of -170 and 170 give 20 here and 340 in
  // the loop, so the spread is 360 - 340 = 20 and a minimum of 25 refuses the fix.
  double gap = bearings.front() - bearings.back() + 360;
  for (std::size_t i = 1; i < bearings.size(); ++i) gap = nan_max(gap, bearings[i] - bearings[i - 1]);
  if (min_spread > 360 - gap) return std::nullopt;
  double weights = 0;
  beams::BeamFix fix;
  for (const auto& ring : members) {
    weights += ring.weight;
    fix.members.push_back(ring.id);
  }
  fix.x = x;
  fix.y = y;
  // cost refers to members by reference, so here it measures the final set, not the one used for
  // refining.
  fix.rms_m = std::sqrt(cost(x, y) / weights);
  fix.views = views.size();
  return fix;
}


// ---------------------------------------------------------------- hotspots::find, every pair
inline hotspots::HotspotSearch find(std::span<const devices::Flight> flights, const settings::AnalysisSettings& st) {
  using namespace hotspots;
  using measurement::Measurement;
  const double k = 0.017453292519943295;
  const double join = st.hotspots.join_distance_m;
  const std::uint64_t min_count = st.hotspots.min_points == 0 ? 1 : st.hotspots.min_points;
  auto haversine = [&](double lat1, double lon1, double lat2, double lon2) {
    const double a = std::sin((lat2 * k - lat1 * k) * 0.5);
    const double b = std::sin((lon2 * k - lon1 * k) * 0.5);
    return 12742017.6 * std::asin(std::sqrt(a * a + std::cos(lat1 * k) * std::cos(lat2 * k) * (b * b)));
  };
  // Equal values go to the later entry and a NaN best is replaced, unlike the strict comparisons
  // elsewhere that keep the first.
  auto later_wins = [](double c, double best) { return std::isnan(best) || c >= best; };
  HotspotSearch out;
  // Stage 1.
  std::vector<Candidate> cands;
  for (std::size_t f = 0; f < flights.size(); ++f) {
    const auto& ms = flights[f].measurements;
    // Neighbours are counted among accepted readings only, so a rejected reading in between
    // doesn't hide a real neighbour.
    std::vector<std::size_t> ok;
    for (std::size_t i = 0; i < ms.size(); ++i)
      if (quality::judge(ms[i], st.quality) == quality::Quality::ok) ok.push_back(i);
    for (std::size_t p = 0; p < ok.size(); ++p) {
      const Measurement& m = ms[ok[p]];
      const double c = measurement::ppm_m(m);
      if (st.levels.elevated > c) continue;
      if (st.hotspots.spike_ratio > 0) {
        double nmax = 0;
        for (long d : {-2L, -1L, 1L, 2L}) {
          const long q = static_cast<long>(p) + d;
          if (q >= 0 && q < static_cast<long>(ok.size()))
            nmax = nan_max(nmax, measurement::ppm_m(ms[ok[static_cast<std::size_t>(q)]]));
        }
        // With ratio 5 and elevated 100, a 600 among neighbours of 90 exceeds 500 and is a spike;
        // with a neighbour of 150 the limit is 750 and it stays. The floor at elevated stops weak
        // surroundings from lowering the limit further.
        if (c > st.hotspots.spike_ratio * nan_max(nmax, st.levels.elevated)) {
          out.spikes.push_back({f, m.seq, c, m.lat, m.lon, m.time});
          continue;
        }
      }
      std::optional<double> offset;
      if (m.height && m.range) {
        const double h = *m.height, r = *m.range;
        // A beam is slant when it is clearly longer than the height and lands far enough sideways:
        // height 30 and range 50 give an offset of 40 m, above the default limit of 25.
        if (r >= 1.3 * h && h >= 3.0 && r > 0 && st.hotspots.slant_offset_m > 0) {
          const double hp = nan_max(0.0, h);
          const double o = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
          if (o > st.hotspots.slant_offset_m) offset = o;
        }
      }
      cands.push_back({offset, f, ok[p], m.lat, m.lon, c});
    }
  }
  // Swapping the arguments sorts strongest first, and stability keeps equal readings in flight
  // order.
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return total_less(b.ppm_m, a.ppm_m); });
  auto reading = [&](const Candidate& c) -> const Measurement& { return flights[c.flight].measurements[c.reading]; };
  // Stage 2.
  std::vector<bool> marked(cands.size());
  // Slant candidates start out marked, which keeps them out of the nadir clusters.
  for (std::size_t i = 0; i < cands.size(); ++i) marked[i] = cands[i].offset.has_value();
  std::vector<Hotspot> nadir;
  while (true) {
    std::size_t seed = 0;
    while (seed < cands.size() && marked[seed]) ++seed;
    if (seed == cands.size()) break;
    const Candidate& s = cands[seed];
    const double cos0 = std::cos(s.lat * k);
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < cands.size(); ++i) {
      if (marked[i]) continue;
      const double n = (cands[i].lat - s.lat) * 111195.0;
      const double e = (cands[i].lon - s.lon) * 111195.0 * cos0;
      // The seed is a member even if its distance is NaN, so every pass marks something and the
      // loop ends.
      if (i == seed || n * n + e * e <= join * join) members.push_back(i);
    }
    for (auto i : members) marked[i] = true;
    const Measurement& sm = reading(s);
    // The members are already marked, so a group that is too small is used up: only its seed is
    // reported as a spike, and the others don't form a new group.
    if (members.size() < min_count) {
      out.spikes.push_back({s.flight, sm.seq, s.ppm_m, s.lat, s.lon, sm.time});
      continue;
    }
    Hotspot h;
    h.lat = s.lat;
    h.lon = s.lon;
    h.peak_ppm_m = s.ppm_m;
    h.peak_time = sm.time;
    h.peak_flight = s.flight;
    h.peak_seq = sm.seq;
    double sum = 0, extent = 0;
    h.first_time = h.last_time = sm.time;
    for (auto i : members) {
      sum += cands[i].ppm_m;
      h.first_time = std::min(h.first_time, reading(cands[i]).time);
      h.last_time = std::max(h.last_time, reading(cands[i]).time);
      extent = nan_max(extent, haversine(s.lat, s.lon, cands[i].lat, cands[i].lon));
    }
    h.mean_ppm_m = sum / static_cast<double>(members.size());
    h.points = members.size();
    h.extent_m = extent;
    // The horizontal reach of the beam serves as the uncertainty. Without a height it is the full
    // range.
    if (sm.range && *sm.range > 0) {
      const double r = *sm.range;
      const double hp = sm.height ? nan_max(0.0, *sm.height) : 0.0;
      h.uncertainty_m = hp < r ? std::sqrt(r * r - hp * hp) : 0.0;
    }
    h.level = st.levels.level_of(h.peak_ppm_m);
    nadir.push_back(h);
  }
  // Stage 3.
  std::vector<beams::Ring> free;
  // The strongest slant candidate becomes the origin of the metre grid shared by the rings and the
  // nadir hotspots. If there is none, the loops below have no rings to place.
  double ref_lat = 0, ref_lon = 0;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    if (cands[i].offset) {
      ref_lat = cands[i].lat;
      ref_lon = cands[i].lon;
      break;
    }
  }
  const double ref_cos = std::cos(ref_lat * k);
  std::vector<std::vector<beams::Ring>> attached(nadir.size());
  for (std::size_t i = 0; i < cands.size(); ++i) {
    if (!cands[i].offset) continue;
    const beams::Ring ring{(cands[i].lon - ref_lon) * 111195.0 * ref_cos, (cands[i].lat - ref_lat) * 111195.0,
                           *cands[i].offset, std::log10(cands[i].ppm_m + 1), i};
    std::optional<std::size_t> best;
    double best_res = 0;
    for (std::size_t h = 0; h < nadir.size(); ++h) {
      const double hx = (nadir[h].lon - ref_lon) * 111195.0 * ref_cos;
      const double hy = (nadir[h].lat - ref_lat) * 111195.0;
      const double res = std::abs(std::hypot(hx - ring.x, hy - ring.y) - ring.r);
      // The closest fit wins, and on a tie the earlier hotspot, which has the stronger or equal
      // peak.
      if (res <= 0.1 * ring.r + join && (!best || res < best_res)) {
        best = h;
        best_res = res;
      }
    }
    if (best) attached[*best].push_back(ring);
    else free.push_back(ring);
  }
  for (std::size_t h = 0; h < nadir.size(); ++h) {
    std::vector<beams::Ring> kept;
    for (const auto& ring : attached[h]) {
      bool distinct = true;
      // Views count only rings farther than join from every ring kept so far, while slant_points
      // counts all of them. The negated test treats a NaN distance as not distinct.
      for (const auto& q : kept)
        if (!(std::hypot(ring.x - q.x, ring.y - q.y) > join)) distinct = false;
      if (distinct) kept.push_back(ring);
    }
    nadir[h].slant_points = attached[h].size();
    nadir[h].views = kept.size();
  }
  // Stage 4.
  std::vector<Hotspot> beam;
  // Each pass removes at least one ring, either through a fix or with the strongest ring in the
  // else branch, so the loop ends.
  while (!free.empty()) {
    std::vector<beams::Ring> groups;
    std::vector<std::vector<std::uint64_t>> group_members;
    for (const auto& ring : free) {
      bool joined = false;
      for (std::size_t g = 0; g < groups.size(); ++g) {
        if (std::abs(groups[g].x - ring.x) <= 3.0 && std::abs(groups[g].y - ring.y) <= 3.0 &&
            std::abs(groups[g].r - ring.r) <= 3.0) {
          groups[g].weight += ring.weight;
          group_members[g].push_back(ring.id);
          joined = true;
          break;
        }
      }
      if (!joined) {
        // The group's id is its index at this moment, so the ids in fix->members can index
        // group_members directly. Later rings add weight but leave the centre and radius as they
        // are.
        groups.push_back({ring.x, ring.y, ring.r, ring.weight, groups.size()});
        group_members.push_back({ring.id});
      }
    }
    const auto fix = reference::locate(groups, join, 25.0);
    std::vector<std::size_t> used;
    if (fix) {
      for (std::size_t i = 0; i < free.size(); ++i) {
        bool in = false;
        for (auto g : fix->members)
          for (auto id : group_members[g])
            if (id == free[i].id) in = true;
        if (in) used.push_back(i);
      }
    }
    std::vector<bool> gone(free.size());
    if (fix && used.size() >= min_count) {
      std::size_t strongest = used.front();
      double sum = 0;
      Hotspot h;
      h.first_time = h.last_time = reading(cands[free[used.front()].id]).time;
      for (auto i : used) {
        const Candidate& c = cands[free[i].id];
        if (later_wins(c.ppm_m, cands[free[strongest].id].ppm_m)) strongest = i;
        sum += c.ppm_m;
        h.first_time = std::min(h.first_time, reading(c).time);
        h.last_time = std::max(h.last_time, reading(c).time);
        gone[i] = true;
      }
      const Candidate& p = cands[free[strongest].id];
      // Turns the metre offsets back into degrees with the same scale and cosine that placed the
      // rings.
      h.lat = ref_lat + fix->y / 111195.0;
      h.lon = ref_lon + fix->x / (111195.0 * ref_cos);
      h.peak_ppm_m = p.ppm_m;
      h.peak_time = reading(p).time;
      h.peak_flight = p.flight;
      h.peak_seq = reading(p).seq;
      h.mean_ppm_m = sum / static_cast<double>(used.size());
      h.points = h.slant_points = used.size();
      h.views = fix->views;
      h.extent_m = 0;
      // The uncertainty is twice the rms but at least 5 m; an rms of 1.5 gives 3 and is raised to
      // 5.
      h.uncertainty_m = std::isnan(fix->rms_m) ? 5.0 : nan_max(2 * fix->rms_m, 5.0);
      h.level = st.levels.level_of(h.peak_ppm_m);
      h.located = Located::beams;
      beam.push_back(h);
    } else {
      // No usable fix, so the strongest ring is reported as a ring, together with those of nearly
      // the same centre and radius.
      std::size_t si = 0;
      for (std::size_t i = 0; i < free.size(); ++i)
        if (later_wins(cands[free[i].id].ppm_m, cands[free[si].id].ppm_m)) si = i;
      const beams::Ring s = free[si];
      std::vector<double> radii;
      for (std::size_t i = 0; i < free.size(); ++i) {
        const auto& ring = free[i];
        if (i == si || (std::hypot(ring.x - s.x, ring.y - s.y) <= join && std::abs(ring.r - s.r) <= 0.1 * s.r + join)) {
          radii.push_back(ring.r);
          gone[i] = true;
        }
      }
      std::stable_sort(radii.begin(), radii.end(), total_less);
      const Candidate& p = cands[s.id];
      BeamRing br;
      br.flight = p.flight;
      br.seq = reading(p).seq;
      br.time = reading(p).time;
      br.lat = p.lat;
      br.lon = p.lon;
      // The median takes the upper middle for even counts: of 40, 41, 43 and 44 it is 43.
      br.radius_m = radii[radii.size() / 2];
      br.peak_ppm_m = p.ppm_m;
      br.points = radii.size();
      br.level = st.levels.level_of(p.ppm_m);
      out.rings.push_back(br);
    }
    std::vector<beams::Ring> rest;
    for (std::size_t i = 0; i < free.size(); ++i)
      if (!gone[i]) rest.push_back(free[i]);
    free = rest;
  }
  // Stage 5.
  out.hotspots = nadir;
  // Nadir hotspots go in first, so the stable sort keeps them ahead of beam hotspots with an equal
  // peak.
  out.hotspots.insert(out.hotspots.end(), beam.begin(), beam.end());
  std::stable_sort(out.hotspots.begin(), out.hotspots.end(), [](const Hotspot& a, const Hotspot& b) { return total_less(b.peak_ppm_m, a.peak_ppm_m); });
  std::stable_sort(out.spikes.begin(), out.spikes.end(), [](const Spike& a, const Spike& b) { return total_less(b.ppm_m, a.ppm_m); });
  std::stable_sort(out.rings.begin(), out.rings.end(), [](const BeamRing& a, const BeamRing& b) { return total_less(b.peak_ppm_m, a.peak_ppm_m); });
  // Numbers are given after sorting, so 1 is the hotspot with the highest peak.
  for (std::size_t i = 0; i < out.hotspots.size(); ++i) out.hotspots[i].number = i + 1;
  return out;
}

}  // namespace olvix::reference
