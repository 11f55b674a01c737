#include "olvix/core/beams.hpp"

#include <algorithm>
#include <cmath>

#include "search_math.hpp"

namespace olvix::beams {

namespace {

constexpr double grid_nodes_per_side = 250.0;
constexpr double min_grid_step_m = 1.0;
constexpr double min_refine_step_m = 0.05;
constexpr double rad_to_deg = 57.29577951308232;
// Far more than any rounding of the ring test; only widens the nodes that get the exact test.
constexpr double bound_slack = 1e-9;
// The grid has about 251 nodes per side; this only guards against a scan that cannot end.
constexpr std::size_t max_nodes_per_side = 4096;
// A strictly falling cost ends the compass search long before this; it guards the loop only.
constexpr std::size_t max_refine_passes = 1'000'000;

bool passes(const Ring& ring, double px, double py, double tolerance) {
  const double dx = ring.x - px;
  const double dy = ring.y - py;
  const double width = 0.1 * ring.r + tolerance;
  // std::hypot costs several times a square root, and most nodes near an annulus are far from
  // its edges. The plain root is within a few units in the last place of hypot's result, so
  // where it clears an edge by a margin a hundred times that, it gives hypot's answer; only
  // nodes within the margin (and squares that could overflow or underflow, or NaN) take the
  // exact test.
  const double d2 = dx * dx + dy * dy;
  if (d2 < 1e300) {
    const double d = std::sqrt(d2);
    const double residual = std::abs(d - ring.r);
    const double margin = 1e-13 * (d + std::abs(ring.r) + std::abs(width)) + 1e-140;
    if (residual <= width - margin) return true;
    if (residual > width + margin) return false;
  }
  return std::abs(std::hypot(dx, dy) - ring.r) <= width;
}

// Summed in member order; the reference transcription in the tests sums the same way.
double cost(std::span<const Ring* const> members, double px, double py) {
  double sum = 0;
  for (const Ring* ring : members) {
    const double residual = std::hypot(ring->x - px, ring->y - py) - ring->r;
    sum += ring->weight * (residual * residual);
  }
  return sum;
}

// The node coordinates by repeated addition, exactly as the scan advances them.
std::vector<double> axis_nodes(double lo, double hi, double step) {
  std::vector<double> nodes;
  for (double v = lo; v <= hi && nodes.size() < max_nodes_per_side; v += step) nodes.push_back(v);
  return nodes;
}

// Adding `step` must move every coordinate of the box, or the scan would never end.
bool advances(double v, double step) { return v + step != v; }

// Adds the ring's weight to every node it passes through. Only nodes near its annulus are
// tested: rows by binary search, per row the chord of the outer circle minus the chord of the
// inner one, each range widened by one node; the exact test then decides per node, so each
// node receives exactly the weights of the rings that pass through it, in ring order.
void add_ring(const Ring& ring, double tolerance, std::span<const double> xs, std::span<const double> ys,
              std::span<double> scores) {
  if (std::isnan(ring.x) || std::isnan(ring.y) || std::isnan(ring.r)) return;  // passes nowhere
  const double width = 0.1 * ring.r + tolerance;
  if (!(width >= 0)) return;  // |d − r| <= width needs width >= 0
  const double outer = ring.r + width;
  if (!(outer >= 0)) return;
  const double slack = bound_slack * (outer + std::abs(ring.x) + std::abs(ring.y) + 1.0);
  const double reach = outer + slack;
  const double inner = ring.r - width - slack;
  const auto nx = static_cast<std::ptrdiff_t>(xs.size());
  const auto row_begin = std::lower_bound(ys.begin(), ys.end(), ring.y - reach) - ys.begin();
  const auto row_end = std::upper_bound(ys.begin(), ys.end(), ring.y + reach) - ys.begin();
  for (auto row = row_begin; row < row_end; ++row) {
    const double py = ys[static_cast<std::size_t>(row)];
    const double dy = py - ring.y;
    const double out2 = reach * reach - dy * dy;
    const double half_out = out2 > 0 ? std::sqrt(out2) + slack : slack;
    auto first = std::lower_bound(xs.begin(), xs.end(), ring.x - half_out) - xs.begin() - 1;
    auto last = std::upper_bound(xs.begin(), xs.end(), ring.x + half_out) - xs.begin() + 1;  // exclusive
    first = std::max<std::ptrdiff_t>(first, 0);
    last = std::min(last, nx);
    // The hole inside the inner circle, shrunk by one node on each side.
    auto hole_first = last;
    auto hole_last = last;
    if (inner > std::abs(dy)) {
      const double half_in = std::sqrt(inner * inner - dy * dy) - slack;
      if (half_in > 0) {
        hole_first = std::upper_bound(xs.begin(), xs.end(), ring.x - half_in) - xs.begin() + 1;
        hole_last = std::lower_bound(xs.begin(), xs.end(), ring.x + half_in) - xs.begin() - 1;
        if (hole_first >= hole_last) hole_first = hole_last = last;
      }
    }
    double* row_scores = scores.data() + static_cast<std::size_t>(row) * xs.size();
    for (auto col = first; col < last; ++col) {
      if (col == hole_first) {
        col = hole_last - 1;
        continue;
      }
      if (passes(ring, xs[static_cast<std::size_t>(col)], py, tolerance))
        row_scores[col] += ring.weight;
    }
  }
}

void collect_members(std::span<const Ring> rings, double px, double py, double tolerance,
                     std::vector<const Ring*>& out) {
  out.clear();
  for (const auto& ring : rings)
    if (passes(ring, px, py, tolerance)) out.push_back(&ring);
}

}  // namespace

std::optional<BeamFix> locate(std::span<const Ring> rings, double tolerance_m, double min_spread_deg) {
  if (rings.size() < 2) return std::nullopt;
  double largest_r = 0;
  double min_x = NAN, max_x = NAN, min_y = NAN, max_y = NAN;
  for (const auto& ring : rings) {
    largest_r = detail::max_ignoring_nan(largest_r, ring.r);
    min_x = detail::min_ignoring_nan(min_x, ring.x);
    max_x = detail::max_ignoring_nan(max_x, ring.x);
    min_y = detail::min_ignoring_nan(min_y, ring.y);
    max_y = detail::max_ignoring_nan(max_y, ring.y);
  }
  const double lo_x = min_x - largest_r, hi_x = max_x + largest_r;
  const double lo_y = min_y - largest_r, hi_y = max_y + largest_r;
  const double step = std::max(std::max(hi_x - lo_x, hi_y - lo_y) / grid_nodes_per_side, min_grid_step_m);
  // An infinite box or step, or coordinates so large that one step no longer moves them,
  // would make the scan (or the compass search) run forever: no grid, no point.
  if (!std::isfinite(lo_x) || !std::isfinite(hi_x) || !std::isfinite(lo_y) || !std::isfinite(hi_y) ||
      !std::isfinite(step) || !std::isfinite(tolerance_m))
    return std::nullopt;
  if (!advances(lo_x, step) || !advances(hi_x, step) || !advances(lo_y, step) || !advances(hi_y, step))
    return std::nullopt;

  const auto xs = axis_nodes(lo_x, hi_x, step);
  const auto ys = axis_nodes(lo_y, hi_y, step);
  std::vector<double> scores(xs.size() * ys.size(), 0.0);
  for (const auto& ring : rings) add_ring(ring, tolerance_m, xs, ys, scores);

  // Strictly greater only: among equal scores the first node in scan order stays.
  double best_score = 0;
  std::size_t best = scores.size();
  for (std::size_t node = 0; node < scores.size(); ++node) {
    if (scores[node] > best_score) {
      best_score = scores[node];
      best = node;
    }
  }
  if (best == scores.size()) return std::nullopt;
  double x = xs[best % xs.size()];
  double y = ys[best / xs.size()];

  std::vector<const Ring*> members;
  collect_members(rings, x, y, tolerance_m, members);

  // Compass search: each move starts from wherever the previous taken move left the point.
  double s = detail::max_ignoring_nan(0.1 * largest_r + tolerance_m, 2 * step);
  double current = cost(members, x, y);
  for (std::size_t pass = 0; s > min_refine_step_m && pass < max_refine_passes; ++pass) {
    const double d = 0.7 * s;
    const double moves[8][2] = {{s, 0}, {-s, 0}, {0, s}, {0, -s}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
    bool moved = false;
    for (const auto& move : moves) {
      const double px = x + move[0];
      const double py = y + move[1];
      const double c = cost(members, px, py);
      if (c < current) {
        x = px;
        y = py;
        current = c;
        moved = true;
      }
    }
    if (!moved) s *= 0.5;
  }

  collect_members(rings, x, y, tolerance_m, members);

  struct ViewPoint {
    double x, y, n;
  };
  std::vector<ViewPoint> views;
  for (const Ring* ring : members) {
    auto joined = std::find_if(views.begin(), views.end(), [&](const ViewPoint& v) {
      return std::hypot(ring->x - v.x, ring->y - v.y) <= tolerance_m;
    });
    if (joined == views.end()) {
      views.push_back({ring->x, ring->y, 1});
    } else {
      joined->x = (joined->x * joined->n + ring->x) / (joined->n + 1);
      joined->y = (joined->y * joined->n + ring->y) / (joined->n + 1);
      joined->n += 1;
    }
  }
  if (views.size() < 2) return std::nullopt;

  std::vector<double> bearings;
  bearings.reserve(views.size());
  for (const auto& v : views) bearings.push_back(std::atan2(v.y - y, v.x - x) * rad_to_deg);
  std::sort(bearings.begin(), bearings.end(),
            [](double a, double b) { return detail::total_order_key(a) < detail::total_order_key(b); });
  double largest_gap = bearings.front() - bearings.back() + 360;
  for (std::size_t i = 1; i < bearings.size(); ++i)
    largest_gap = detail::max_ignoring_nan(largest_gap, bearings[i] - bearings[i - 1]);
  const double spread = 360 - largest_gap;
  if (min_spread_deg > spread) return std::nullopt;

  double weight_sum = 0;
  for (const Ring* ring : members) weight_sum += ring->weight;
  BeamFix fix;
  fix.members.reserve(members.size());
  for (const Ring* ring : members) fix.members.push_back(ring->id);
  fix.x = x;
  fix.y = y;
  fix.rms_m = std::sqrt(cost(members, x, y) / weight_sum);
  fix.views = views.size();
  return fix;
}

}  // namespace olvix::beams
