// The fast hotspot search and beam location against their plain transcription, on seeded
// random surveys: the whole JSON must be identical, byte for byte.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "olvix/core/beams.hpp"
#include "olvix/core/hotspots.hpp"
#include "search_reference.hpp"

namespace olvix {
namespace {

using measurement::Measurement;

// Generates random surveys and ring sets from a seed and runs both the fast code and the plain one
// in olvix::reference on them, comparing the results as text. All draws come from one engine, so a
// seed reproduces a case only while the order and number of calls stay the same; the find test
// therefore takes settings before flights. Rare draws add edge values such as NaN, zero and
// negative distances. Each test also counts its results, so that agreement on empty answers can't
// pass for success.
class Survey {
 public:
  explicit Survey(std::uint32_t seed) : rng_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return uniform(0, 1) < p; }

  settings::AnalysisSettings settings() {
    settings::AnalysisSettings s;
    s.levels.elevated = uniform(50, 200);
    s.levels.high = uniform(300, 2000);
    // A negative distance is deliberate: squared, -5 still joins readings within 5 m, but as a
    // signed tolerance it tightens the ring tests.
    s.hotspots.join_distance_m = chance(0.05) ? -uniform(1, 10) : chance(0.05) ? 0.0 : uniform(3, 30);
    s.hotspots.min_points = static_cast<std::uint64_t>(integer(0, 4));
    s.hotspots.spike_ratio = chance(0.15) ? 0.0 : uniform(1.5, 8);
    s.hotspots.slant_offset_m = chance(0.1) ? 0.0 : uniform(10, 40);
    if (chance(0.2)) s.quality.min_satellites = static_cast<std::uint32_t>(integer(4, 8));
    return s;
  }

  std::vector<devices::Flight> flights() {
    const double lat0 = uniform(-60, 70), lon0 = uniform(-179, 179);
    // The latitude stays between -60 and 70 degrees, so the cosine is at least about 0.34 and the
    // division in at is harmless.
    const double cos0 = std::cos(lat0 * 0.017453292519943295);
    auto at = [&](double east, double north, double& lat, double& lon) {
      lat = lat0 + north / 111195.0;
      lon = lon0 + east / (111195.0 * cos0);
    };
    struct Source {
      double e, n, strength;
    };
    std::vector<Source> leaks(static_cast<std::size_t>(integer(0, 4)));
    for (auto& l : leaks) l = {uniform(-300, 300), uniform(-300, 300), uniform(150, 3000)};
    std::vector<Source> slant(static_cast<std::size_t>(integer(0, 3)));
    for (auto& l : slant) l = {uniform(-300, 300), uniform(-300, 300), uniform(150, 3000)};
    std::vector<devices::Flight> out(static_cast<std::size_t>(integer(1, 3)));
    // The clock runs on across flights, but seq restarts in each, so a reading is identified only
    // by flight and seq together.
    std::uint64_t t = 1714557600;
    for (auto& f : out) {
      f.file_name = "f.log";
      std::uint64_t seq = 0;
      auto add = [&](double east, double north, double ppm, double height, double range) {
        Measurement m;
        m.seq = ++seq;
        // The second may stay the same while the fraction is drawn afresh, so times can step
        // backwards within a flight, and first and last times can't be taken from position.
        m.time = {static_cast<std::int64_t>(t += static_cast<std::uint64_t>(integer(0, 2))), static_cast<std::uint32_t>(integer(0, 9)) * 100'000'000u};
        at(east, north, m.lat, m.lon);
        m.value = ppm;
        // Dividing by 500 undoes the LelM conversion: 1000 ppm·m is stored as 2.0 and is still the
        // same strength to the search.
        if (chance(0.1)) {
          m.unit = measurement::Unit::LelM;
          m.value = ppm / 500.0;
        }
        m.height = height;
        m.range = range;
        m.signal = chance(0.05) ? 50.0 : 800.0;
        m.satellites = static_cast<std::uint32_t>(integer(3, 14));
        if (chance(0.005)) m.value = std::numeric_limits<double>::quiet_NaN();
        if (chance(0.003)) m.lat = std::numeric_limits<double>::quiet_NaN();
        f.measurements.push_back(m);
      };
      // Background lines with nadir passes over the leaks.
      const int lines = integer(1, 4);
      for (int line = 0; line < lines; ++line) {
        const double n = uniform(-300, 300);
        for (double e = -320; e < 320; e += uniform(1, 6)) {
          double ppm = uniform(0, 90);
          for (const auto& l : leaks) {
            const double d = std::hypot(e - l.e, n - l.n);
            // The plume fades by a factor e every 12 m: a strength of 3000 adds about 1104 at 12
            // m, and nothing is added from 40 m on.
            if (d < 40) ppm += l.strength * std::exp(-d / 12);
          }
          if (chance(0.01)) ppm = uniform(300, 2000);  // lone spike
          const double h = uniform(15, 45);
          // A range of at most 1.1 times the height stays under the 1.3 ratio that marks a slant
          // beam, so these readings count as nadir.
          add(e, n, ppm, h, h * uniform(1.0, 1.1));
        }
      }
      // Slant beams from 2–5 drone positions around each source.
      for (const auto& s : slant) {
        const int views = integer(2, 5);
        for (int v = 0; v < views; ++v) {
          const double bearing = uniform(0, 6.283185307179586);
          const double dist = uniform(30, 150);
          const double de = std::cos(bearing) * dist, dn = std::sin(bearing) * dist;
          const int shots = integer(1, 4);
          for (int shot = 0; shot < shots; ++shot) {
            // The range is built so that the search recovers d as the horizontal offset: d = 40
            // and h = 30 give a range of 50. A short d with a large h can still stay under the
            // slant ratio.
            const double h = uniform(15, 45);
            const double d = dist + uniform(-3, 3);
            add(s.e + de + uniform(-2, 2), s.n + dn + uniform(-2, 2), s.strength * uniform(0.3, 1.0), h, std::sqrt(d * d + h * h));
          }
        }
      }
      t += 100;
    }
    return out;
  }

  std::vector<beams::Ring> rings() {
    const double sx = uniform(-500, 500), sy = uniform(-500, 500);
    std::vector<beams::Ring> out(static_cast<std::size_t>(integer(0, 12)));
    std::uint64_t id = 0;
    for (auto& ring : out) {
      const double bearing = uniform(-3.2, 3.2);
      const double d = uniform(5, 200);
      // Radii match the distance to a common point within 4 m, so a fix usually exists. Weights
      // may be negative, and ids go up in sevens so that an id mistaken for an index shows up.
      ring = {sx + std::cos(bearing) * d, sy + std::sin(bearing) * d, d + uniform(-4, 4), uniform(-0.5, 3.5), id += 7};
      if (chance(0.1)) ring.x = sx + uniform(-800, 800);  // a stray ring
    }
    return out;
  }

 private:
  std::mt19937 rng_;
};

TEST(SearchDifferential, FindMatchesPlainTranscription) {
  std::size_t beam_hotspots = 0, rings = 0, nadir = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    Survey survey(seed);
    const auto settings = survey.settings();
    const auto flights = survey.flights();
    const auto fast = hotspots::find(flights, settings);
    const auto plain = reference::find(flights, settings);
    // Text is compared because NaN fields would never be equal as numbers.
    ASSERT_EQ(json::to_text(fast), json::to_text(plain)) << "seed " << seed;
    for (const auto& h : fast.hotspots) (h.located == hotspots::Located::beams ? beam_hotspots : nadir) += 1;
    rings += fast.rings.size();
  }
  // The generated surveys must exercise every kind of result, or the comparison proves little.
  EXPECT_GT(nadir, 100u);
  EXPECT_GT(beam_hotspots, 20u);
  EXPECT_GT(rings, 20u);
}

// An empty fix needs its own word, so that "no fix" on one side can't match any real fix on the
// other.
std::string fix_text(const std::optional<beams::BeamFix>& fix) {
  if (!fix) return "none";
  json::Writer w;
  w.begin_object();
  w.member("members", fix->members);
  w.member("x", fix->x);
  w.member("y", fix->y);
  w.member("rms_m", fix->rms_m);
  w.member("views", fix->views);
  w.end_object();
  return w.take();
}

TEST(SearchDifferential, LocateMatchesPlainTranscription) {
  std::size_t located = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    Survey survey(seed);
    const auto rings = survey.rings();
    // With a negative tolerance small rings match nowhere: at -5 the slack 0.1 * r - 5 is below
    // zero until r reaches 50.
    const double tolerance = survey.chance(0.1) ? -survey.uniform(0, 5) : survey.uniform(0, 20);
    const double spread = survey.uniform(0, 90);
    const auto fast = beams::locate(rings, tolerance, spread);
    ASSERT_EQ(fix_text(fast), fix_text(reference::locate(rings, tolerance, spread))) << "seed " << seed;
    located += fast.has_value();
  }
  EXPECT_GT(located, 100u);
}

}  // namespace
}  // namespace olvix
