// make_e2e_data: writes the files the end-to-end journeys feed to the real window.
//
//   make_e2e_data <output folder>
//
// card/    a detector memory card: two BLV logs over one known leak beside the route, a
//          semicolon log of an unknown device, photos named by their local shooting time
//          (inside and outside the flights, one without a time), a hidden folder with a log
//          that must not be imported
// route/   the pipeline route as DXF in Gauss–Krüger zone 7 on SK-42 (no system named inside)
// region/  a small detailed map region (roads, buildings, forest, a lake, a village) at zooms
//          8–14 around the survey, as moscow.pmtiles, with regions.json carrying its SHA-256
// big/     a 200 000-reading survey: 10 BLV logs of 20 000 readings with a few leak clusters
//          each, and 300 photos inside the flights
// expect.json  the facts the journeys check against (counts, the leak, the route, the region)
//
// Everything is deterministic: the same folder each run.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "mvt.hpp"
#include "olvix/core/crs.hpp"
#include "olvix/core/tracks/gauss_kruger.hpp"
#include "support/archive.hpp"

namespace fs = std::filesystem;
using olvix::e2e::mvt::Feature;
using olvix::e2e::mvt::Layer;
using olvix::e2e::mvt::Point;
using olvix::e2e::mvt::Type;

namespace {

constexpr double metres_per_degree = 111195;
constexpr double pi = 3.14159265358979323846;

struct LonLat {
  double lon = 0, lat = 0;
};

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_e2e_data: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// A small deterministic noise in [0, 1).
double noise(std::uint64_t i) {
  i = (i ^ 0x9e3779b97f4a7c15ULL) * 0xbf58476d1ce4e5b9ULL;
  i = (i ^ (i >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<double>((i ^ (i >> 31)) >> 11) / 9007199254740992.0;
}

// Metres east and north of a point, on the local plane.
LonLat offset(LonLat p, double east, double north) {
  return {p.lon + east / (metres_per_degree * std::cos(p.lat * pi / 180)), p.lat + north / metres_per_degree};
}

double distance_m(LonLat a, LonLat b) {
  double dx = (b.lon - a.lon) * metres_per_degree * std::cos(a.lat * pi / 180);
  double dy = (b.lat - a.lat) * metres_per_degree;
  return std::hypot(dx, dy);
}

// Positions every `step` metres along a polyline, shifted `side` metres to its left.
std::vector<LonLat> along(const std::vector<LonLat>& line, double step, double side) {
  std::vector<LonLat> out;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    LonLat a = line[k], b = line[k + 1];
    double length = distance_m(a, b);
    double ex = (b.lon - a.lon) * metres_per_degree * std::cos(a.lat * pi / 180) / length;
    double ny = (b.lat - a.lat) * metres_per_degree / length;
    for (double s = 0; s < length; s += step) {
      LonLat p{a.lon + (b.lon - a.lon) * s / length, a.lat + (b.lat - a.lat) * s / length};
      out.push_back(offset(p, -ny * side, ex * side));
    }
  }
  return out;
}

// ---- logs

struct Reading {
  LonLat at;
  double ppm_m = 0;
};

// A BLV export (the detector's clock is UTC+8): one reading a second from `start` local time.
// A log of a reading a second from hour:minute of `day`; past midnight the times go on in
// `next_day` (a flight of a day's length and more, for timing only).
std::string blv_log(const std::string& day, int hour, int minute, const std::vector<Reading>& readings,
                    const std::string& next_day = "") {
  std::string out = "num,time,longitude,latitude,data,light,gps,height,distance,rotation\n";
  for (std::size_t i = 0; i < readings.size(); ++i) {
    long t = hour * 3600L + minute * 60L + static_cast<long>(i);
    out += fmt::format("{},{} {:02}:{:02}:{:02},{:.7f},{:.7f},{:.1f},{},{},{:.1f},{:.1f},0\n", i + 1,
                       t >= 86400 && !next_day.empty() ? next_day : day,
                       (t / 3600) % 24, (t / 60) % 60, t % 60, readings[i].at.lon, readings[i].at.lat,
                       readings[i].ppm_m, 420 + static_cast<int>(noise(i) * 60), 12, 35.0, 36.0);
  }
  return out;
}

// Background methane with a plume around each leak.
double concentration(LonLat at, const std::vector<std::pair<LonLat, double>>& leaks, std::uint64_t salt) {
  double v = 12 + 18 * noise(salt);
  for (const auto& [leak, peak] : leaks) {
    double d = distance_m(at, leak);
    v += peak * std::exp(-(d * d) / 60.0);
  }
  return std::round(v * 10) / 10;
}

// ---- photos

std::string jpeg(int index, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // A field, a sky and a dark marker whose place tells the photos apart.
  int marker = (index * 37) % (width - 60);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      bool sky = y < height / 3;
      bool in_marker = x >= marker && x < marker + 50 && y > height / 2 && y < height / 2 + 50;
      p[0] = in_marker ? 40 : sky ? 150 : static_cast<guchar>(70 + (x * 60) / width);
      p[1] = in_marker ? 40 : sky ? 190 : static_cast<guchar>(120 + (y * 40) / height);
      p[2] = in_marker ? 40 : sky ? 230 : static_cast<guchar>(50 + (index * 23) % 80);
    }
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "85", nullptr)) {
    std::fprintf(stderr, "make_e2e_data: jpeg: %s\n", error ? error->message : "?");
    std::exit(1);
  }
  std::string out(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

// A photo name with the local shooting time (YYYYMMDDhhmmss) inside.
std::string photo_name(const std::string& day, long seconds_of_day, int n) {
  std::string compact = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  return fmt::format("DJI_{}{:02}{:02}{:02}_{:04}_V.JPG", compact, seconds_of_day / 3600, (seconds_of_day / 60) % 60,
                     seconds_of_day % 60, n);
}

// ---- the route

// The route in Gauss–Krüger zone 7 (easting with its zone prefix, northing), as surveyed.
const std::vector<std::array<double, 2>> route_gk = {
    {7494000.0, 6164000.0}, {7494700.0, 6164450.0}, {7495300.0, 6164560.0}, {7495900.0, 6164900.0}};

std::string dxf(const std::vector<std::array<double, 2>>& points) {
  std::string out = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\nTRASSA\n90\n";
  out += fmt::format("{}\n70\n0\n", points.size());
  for (const auto& p : points) out += fmt::format("10\n{:.2f}\n20\n{:.2f}\n", p[0], p[1]);
  out += "0\nENDSEC\n0\nEOF\n";
  return out;
}

// ---- the map region

struct TileBox {
  int z = 0;
  std::uint32_t x = 0, y = 0;
};

// Tile units of a position in tile (z, x, y).
Point project(const TileBox& t, LonLat p) {
  double n = std::ldexp(1.0, t.z);
  double wx = (p.lon + 180) / 360 * n;
  double lat = p.lat * pi / 180;
  double wy = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / pi) / 2 * n;
  return {static_cast<std::int64_t>(std::llround((wx - t.x) * olvix::e2e::mvt::extent)),
          static_cast<std::int64_t>(std::llround((wy - t.y) * olvix::e2e::mvt::extent))};
}

std::uint32_t tile_x(int z, double lon) { return static_cast<std::uint32_t>(std::floor((lon + 180) / 360 * std::ldexp(1.0, z))); }
std::uint32_t tile_y(int z, double lat_deg) {
  double lat = lat_deg * pi / 180;
  return static_cast<std::uint32_t>(std::floor((1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / pi) / 2 * std::ldexp(1.0, z)));
}

std::vector<Point> ring(const TileBox& t, const std::vector<LonLat>& corners) {
  std::vector<Point> out;
  for (auto c : corners) out.push_back(project(t, c));
  out.push_back(out.front());
  return out;
}

// A rectangle west..east, south..north, wound clockwise on screen (y downwards) as an outer ring.
std::vector<LonLat> rect(double west, double south, double east, double north) {
  return {{west, north}, {east, north}, {east, south}, {west, south}};
}

struct Region {
  std::array<double, 4> bounds{};  // west, south, east, north
  std::vector<std::vector<LonLat>> major_roads, minor_roads;
  std::vector<std::string> major_names, minor_names;
  std::vector<std::vector<LonLat>> buildings;
  std::vector<LonLat> forest, lake;
  LonLat village;
};

bool near_tile(const TileBox& t, const std::vector<LonLat>& shape) {
  for (auto p : shape) {
    Point q = project(t, p);
    if (q.first > -2048 && q.first < 6144 && q.second > -2048 && q.second < 6144) return true;
  }
  return false;
}

std::string region_tile(const Region& r, const TileBox& t) {
  Layer earth{"earth", {}}, landuse{"landuse", {}}, water{"water", {}}, roads{"roads", {}}, buildings{"buildings", {}},
      places{"places", {}};
  std::vector<Point> whole = {{-64, -64}, {4160, -64}, {4160, 4160}, {-64, 4160}, {-64, -64}};
  earth.features.push_back(Feature{Type::polygon, {whole}, {{"kind", std::string("earth")}}});
  if (near_tile(t, r.forest))
    landuse.features.push_back(Feature{Type::polygon, {ring(t, r.forest)}, {{"kind", std::string("forest")}}});
  if (near_tile(t, r.lake))
    water.features.push_back(Feature{Type::polygon, {ring(t, r.lake)}, {{"kind", std::string("lake")}}});
  for (std::size_t i = 0; i < r.major_roads.size(); ++i) {
    if (!near_tile(t, r.major_roads[i])) continue;
    std::vector<Point> line;
    for (auto p : r.major_roads[i]) line.push_back(project(t, p));
    roads.features.push_back(Feature{Type::line,
                                     {line},
                                     {{"kind", std::string("major_road")},
                                      {"kind_detail", std::string("secondary")},
                                      {"name", r.major_names[i]},
                                      {"name:ru", r.major_names[i]},
                                      {"min_zoom", std::int64_t{8}}}});
  }
  for (std::size_t i = 0; i < r.minor_roads.size() && t.z >= 11; ++i) {
    if (!near_tile(t, r.minor_roads[i])) continue;
    std::vector<Point> line;
    for (auto p : r.minor_roads[i]) line.push_back(project(t, p));
    roads.features.push_back(Feature{Type::line,
                                     {line},
                                     {{"kind", std::string("minor_road")},
                                      {"kind_detail", std::string("residential")},
                                      {"name", r.minor_names[i]},
                                      {"name:ru", r.minor_names[i]},
                                      {"min_zoom", std::int64_t{11}}}});
  }
  if (t.z >= 13)
    for (const auto& b : r.buildings)
      if (near_tile(t, b))
        buildings.features.push_back(Feature{Type::polygon, {ring(t, b)}, {{"kind", std::string("building")}}});
  Point v = project(t, r.village);
  if (v.first >= 0 && v.first < 4096 && v.second >= 0 && v.second < 4096)
    places.features.push_back(Feature{Type::point,
                                      {{v}},
                                      {{"kind", std::string("locality")},
                                       {"kind_detail", std::string("village")},
                                       {"name", std::string("Лесные Поляны")},
                                       {"name:ru", std::string("Лесные Поляны")},
                                       {"name:en", std::string("Lesnye Polyany")},
                                       {"min_zoom", std::int64_t{8}},
                                       {"population_rank", std::int64_t{8}}}});
  return olvix::e2e::mvt::encode({earth, landuse, water, roads, buildings, places});
}

Region make_region(const std::vector<LonLat>& route) {
  Region r;
  LonLat sw = offset(route.front(), -1500, -1200), ne = offset(route.back(), 1500, 1200);
  r.bounds = {sw.lon, sw.lat, ne.lon, ne.lat};
  // A road beside the route, and a village street grid north of its middle.
  std::vector<LonLat> road;
  for (auto p : route) road.push_back(offset(p, 0, 160));
  road.insert(road.begin(), offset(road.front(), -1200, -200));
  road.push_back(offset(road.back(), 1200, 250));
  r.major_roads.push_back(road);
  r.major_names.push_back("Лесная улица");
  LonLat centre = offset(route[1], 250, 420);
  r.village = centre;
  const char* streets[] = {"Садовая улица", "Полевая улица", "Школьная улица"};
  for (int k = 0; k < 3; ++k) {
    r.minor_roads.push_back({offset(centre, -400, k * 120.0), offset(centre, 400, k * 120.0)});
    r.minor_names.push_back(streets[k]);
  }
  r.minor_roads.push_back({offset(centre, 0, -140), offset(centre, 0, 380)});
  r.minor_names.push_back("Центральная улица");
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 16; ++i) {
      LonLat c = offset(centre, -380 + i * 50.0, k * 120.0 + 28);
      LonLat a = offset(c, -8, -6), b = offset(c, 8, 6);
      r.buildings.push_back(rect(a.lon, a.lat, b.lon, b.lat));
    }
  LonLat fa = offset(route[2], -300, -900), fb = offset(route[2], 700, -250);
  r.forest = rect(fa.lon, fa.lat, fb.lon, fb.lat);
  LonLat la = offset(route[0], -900, 300), lb = offset(route[0], -450, 650);
  r.lake = rect(la.lon, la.lat, lb.lon, lb.lat);
  return r;
}

std::string region_archive(const Region& r) {
  olvix::maps::testing::ArchiveSpec spec;
  spec.min_zoom = 8;
  spec.max_zoom = 14;
  spec.bounds = r.bounds;
  for (int z = 8; z <= 14; ++z)
    for (std::uint32_t x = tile_x(z, r.bounds[0]); x <= tile_x(z, r.bounds[2]); ++x)
      for (std::uint32_t y = tile_y(z, r.bounds[3]); y <= tile_y(z, r.bounds[1]); ++y) {
        TileBox t{z, x, y};
        spec.tiles.push_back({olvix::maps::testing::tile_id(static_cast<std::uint8_t>(z), x, y), region_tile(r, t), 1});
      }
  return olvix::maps::testing::make_archive(spec);
}

// A day of flights over a field east of the card: 10 flights of `per_flight` readings, a
// lawnmower of lines 2 km long, 4 m a reading, 20 m apart (closer for more readings), each flight
// over its own strip, with 12 leak clusters and 30 photos a flight.
std::pair<std::size_t, std::size_t> write_big(const fs::path& big, LonLat east_of, int per_flight) {
  const LonLat field = offset(east_of, 3000, 0);
  std::size_t readings = 0, photos = 0;
  std::vector<std::pair<LonLat, double>> leaks;
  for (int k = 0; k < 12; ++k)
    leaks.push_back({offset(field, 150 + (k % 4) * 420.0, 120 + (k / 4) * 610.0), 1500.0 + k * 150});
  const int lines = per_flight / 500;
  // 5 m apart, closer when more lines must fit in the flight's 200 m strip.
  const double spacing = lines <= 40 ? 5.0 : 200.0 / lines;
  for (int f = 0; f < 10; ++f) {
    std::vector<Reading> r;
    for (int i = 0; i < per_flight; ++i) {
      int line = i / 500, along_line = i % 500;
      double east = (line % 2 == 0 ? along_line : 499 - along_line) * 4.0;
      double north = f * 200.0 + line * spacing;
      LonLat p = offset(field, east, north);
      r.push_back({p, concentration(p, leaks, 100000ULL * f + i)});
    }
    readings += r.size();
    // Flights of more than a day's readings (one a second) go on into the next day, so they
    // start two days apart.
    const int day_step = per_flight > 60000 ? 2 : 1;
    std::string flight_day = fmt::format("2026-07-{:02}", 1 + f * day_step);
    std::string next_day = fmt::format("2026-07-{:02}", 2 + f * day_step);
    write(big / "data" / fmt::format("F{:02}.CSV", f + 1), blv_log(flight_day, 6, 0, r, next_day));
    // Photos spread over the flight's time, 650 s apart at the least.
    const long step = std::max(650L, (per_flight - 300L) / 30);
    for (int p = 0; p < 30; ++p) {
      long t = 6 * 3600 + 300 + p * step;
      const bool later = t >= 86400;
      write(big / "MediaPicture" / photo_name(later ? next_day : flight_day, later ? t - 86400 : t, p + 1),
            jpeg(f * 30 + p, 320, 180));
      ++photos;
    }
  }
  return {readings, photos};
}

std::string coords(LonLat p) { return fmt::format("[{:.7f}, {:.7f}]", p.lon, p.lat); }

}  // namespace

int main(int argc, char** argv) {
  // make_e2e_data --big N <folder>: only a big survey of N readings (10 flights), for timing.
  const bool big_only = argc == 4 && std::string_view(argv[1]) == "--big";
  if (argc != 2 && !big_only) {
    std::fprintf(stderr, "usage: make_e2e_data <output folder> | make_e2e_data --big <readings> <output folder>\n");
    return 2;
  }
  const fs::path out = argv[big_only ? 3 : 1];
  fs::remove_all(out);

  // The route, read back to WGS84 as the program will read it once told the system.
  const olvix::crs::Conversion gk7(olvix::tracks::gauss_kruger(7, olvix::tracks::DatumName::sk42));
  std::vector<LonLat> route;
  for (const auto& p : route_gk) {
    auto [lon, lat] = gk7(p[0], p[1]);
    route.push_back({lon, lat});
  }
  if (big_only) {
    const long readings = std::strtol(argv[2], nullptr, 10);
    if (readings < 5000 || readings > 5000000 || readings % 5000 != 0) {
      std::fprintf(stderr, "make_e2e_data: --big takes a multiple of 5000 from 5000 to 5000000\n");
      return 2;
    }
    write_big(out, route.back(), static_cast<int>(readings / 10));
    std::printf("make_e2e_data: wrote %s\n", out.c_str());
    return 0;
  }
  write(out / "route" / "trassa.dxf", dxf(route_gk));

  // ---- the memory card
  const std::string day = "2026-06-25";
  std::vector<LonLat> path1 = along(route, 5, 6);
  std::vector<LonLat> path2 = along(route, 5, -4);
  std::reverse(path2.begin(), path2.end());
  // The leak lies 3 m beside the route, 40 % along the first flight; a weaker one (an elevated
  // hotspot) 6 m beside it at 75 %.
  const LonLat leak = along(route, 5, 3)[path1.size() * 2 / 5];
  const LonLat weak = along(route, 5, 6)[path1.size() * 3 / 4];
  auto readings = [&](const std::vector<LonLat>& path, double peak, std::uint64_t salt) {
    std::vector<Reading> r;
    for (std::size_t i = 0; i < path.size(); ++i)
      r.push_back({path[i], concentration(path[i], {{leak, peak}, {weak, peak / 4}}, salt + i)});
    return r;
  };
  const auto flight1 = readings(path1, 2400, 1000);
  const auto flight2 = readings(path2, 1700, 5000);
  const long start1 = 11 * 3600, start2 = 11 * 3600 + 20 * 60;
  const fs::path card = out / "card";
  write(card / "data" / "FLY001.CSV", blv_log(day, 11, 0, flight1));
  write(card / "data" / "FLY002.CSV", blv_log(day, 11, 20, flight2));
  // A hidden folder on the card: the detector's trash, never imported.
  write(card / ".trash" / "FLY000.CSV", blv_log(day, 9, 0, flight1));
  // Another logger's semicolon export, in a format the program does not know by itself.
  {
    std::string csv = "Время;Широта;Долгота;Метан;Высота\n";
    auto path3 = along(route, 25, 1);
    for (std::size_t i = 0; i < path3.size(); ++i) {
      long t = 11 * 3600 + 40 * 60 + static_cast<long>(i) * 2;
      csv += fmt::format("25.06.2026 {:02}:{:02}:{:02};{:.7f};{:.7f};{:.1f};{:.1f}\n", t / 3600, (t / 60) % 60, t % 60,
                         path3[i].lat, path3[i].lon, concentration(path3[i], {{leak, 900}}, 9000 + i), 30.0);
    }
    write(card / "data" / "other-logger.csv", csv);
  }
  std::size_t leak_index = 0;
  for (std::size_t i = 0; i < flight1.size(); ++i)
    if (flight1[i].ppm_m > flight1[leak_index].ppm_m) leak_index = i;
  std::vector<long> inside = {start1 + 30, start1 + static_cast<long>(leak_index), start2 + 25,
                              start2 + static_cast<long>(path2.size()) - 40};
  // Many more along both flights, large enough that the import's progress lasts some frames.
  std::vector<long> series;
  for (long t = start1 + 5; t < start1 + static_cast<long>(path1.size()); t += 13)
    if (t != inside[1]) series.push_back(t);
  for (long t = start2 + 5; t < start2 + static_cast<long>(path2.size()); t += 13) series.push_back(t);
  const std::vector<long> outside = {10 * 3600 + 30 * 60, 12 * 3600 + 45 * 60};
  int n = 1;
  for (long t : inside) write(card / "MediaPicture" / photo_name(day, t, n), jpeg(n, 640, 360)), ++n;
  for (long t : outside) write(card / "MediaPicture" / photo_name(day, t, n), jpeg(n, 640, 360)), ++n;
  for (long t : series) write(card / "MediaPicture" / photo_name(day, t, n), jpeg(n, 1600, 900)), ++n;
  write(card / "MediaPicture" / "IMG_0001.JPG", jpeg(n, 640, 360));

  // ---- the map region around the survey
  const Region region = make_region(route);
  const std::string archive = region_archive(region);
  write(out / "region" / "moscow.pmtiles", archive);
  write(out / "region" / "regions.json",
        fmt::format(R"({{
  "version": 1,
  "built": "2026-12-01",
  "source": "e2e",
  "attribution": "© участники OpenStreetMap",
  "regions": [
    {{
      "id": "moscow",
      "name": "Москва и Московская область",
      "district": "Центральный",
      "file": "moscow.pmtiles",
      "size": {},
      "sha256": "{}",
      "bounds": [{:.6f}, {:.6f}, {:.6f}, {:.6f}],
      "maxzoom": 14
    }}
  ]
}}
)",
                    archive.size(), sha256_hex(archive), region.bounds[0], region.bounds[1], region.bounds[2],
                    region.bounds[3]));

  // ---- the big survey: 10 flights of 20 000 readings, a lawnmower over a field east of the card
  const auto [big_readings, big_photos] = write_big(out / "big", route.back(), 20000);

  // ---- what the journeys check
  write(out / "expect.json",
        fmt::format(R"({{
  "card": {{"flights": 2, "photos_added": {}, "photos_outside": {}, "unknown": "other-logger.csv",
            "flight_files": ["FLY001.CSV", "FLY002.CSV"], "readings": [{}, {}]}},
  "leak": {},
  "weak_leak": {},
  "route": [{}],
  "route_file": "trassa.dxf",
  "region": {{"id": "moscow", "bounds": [{:.6f}, {:.6f}, {:.6f}, {:.6f}], "village": {}}},
  "big": {{"flights": 10, "readings": {}, "photos": {}}}
}}
)",
                    inside.size() + series.size(), outside.size() + 1, flight1.size(), flight2.size(), coords(leak), coords(weak),
                    fmt::format("{}, {}, {}, {}", coords(route[0]), coords(route[1]), coords(route[2]), coords(route[3])),
                    region.bounds[0], region.bounds[1], region.bounds[2], region.bounds[3], coords(region.village),
                    big_readings, big_photos));
  std::printf("make_e2e_data: wrote %s\n", out.c_str());
  return 0;
}
