#include "olvix/core/crs.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace olvix::crs {
namespace {

constexpr double tolerance_deg = 1e-8;

// The definition inside a reference command: what stands between the format option and "+to".
std::string definition_of(std::string_view command) {
  std::string_view start = "cs2cs -f %.12f ";
  auto from = command.find(start) + start.size();
  auto to = command.find(" +to ");
  return std::string(command.substr(from, to - from));
}

struct Reference {
  double x, y;      // as the file writes them: easting, northing (or longitude, latitude)
  double lon, lat;  // PROJ's answer
  std::string_view command;
};

// Every expected value was printed by PROJ 9.1.1 (Debian proj-bin) with the command beside it.
const Reference references[] = {
    // SK-42, Gauss–Krüger zones 4 to 32 (32: east of the antimeridian)
    {4300000, 6070000, 17.894225533611, 54.714365236814, "echo '4300000 6070000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=21 +k=1 +x_0=4500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {7412345.6, 6171234.5, 37.605572154404, 55.655899971052, "echo '7412345.6 6171234.5' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {8500000, 6000000, 44.998345629704, 54.125726827022, "echo '8500000 6000000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=45 +k=1 +x_0=8500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {12400000, 6700000, 67.184560528408, 60.399380453766, "echo '12400000 6700000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=69 +k=1 +x_0=12500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {14600000, 5800000, 82.466028519084, 52.319961420385, "echo '14600000 5800000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=81 +k=1 +x_0=14500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {20500000, 5700000, 117.000729683535, 51.430359211719, "echo '20500000 5700000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=20500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {31500000, 7200000, -176.996771475162, 64.897114456360, "echo '31500000 7200000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=183 +k=1 +x_0=31500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {32400000, 7300000, -173.180440551577, 65.778321969503, "echo '32400000 7300000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=189 +k=1 +x_0=32500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {6500000, 0, 32.999042233515, -0.000803768860, "echo '6500000 0' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=33 +k=1 +x_0=6500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    // SK-95
    {7412345.6, 6171234.5, 37.605592953743, 55.655917072716, "echo '7412345.6 6171234.5' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {10350000, 6500000, 54.418803912518, 58.590393555775, "echo '10350000 6500000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=57 +k=1 +x_0=10500000 +y_0=0 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {23620000, 6900000, 137.306147816407, 62.187284823858, "echo '23620000 6900000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=135 +k=1 +x_0=23500000 +y_0=0 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {31450000, 7350000, -178.108661776994, 66.238334952180, "echo '31450000 7350000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=183 +k=1 +x_0=31500000 +y_0=0 +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    // GSK-2011 (PROJ knows no such ellipsoid name, hence +a and +rf)
    {7412345.6, 6171234.5, 37.607383533688, 55.656834210671, "echo '7412345.6 6171234.5' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0 +to +proj=longlat +datum=WGS84 +no_defs"},
    {15480000, 6050000, 86.690728648094, 54.575332613517, "echo '15480000 6050000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=87 +k=1 +x_0=15500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0 +to +proj=longlat +datum=WGS84 +no_defs"},
    {26390000, 5400000, 151.504913315481, 48.723885284396, "echo '26390000 5400000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=153 +k=1 +x_0=26500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0 +to +proj=longlat +datum=WGS84 +no_defs"},
    {32510000, 7210000, -170.788121654380, 64.987844162390, "echo '32510000 7210000' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=189 +k=1 +x_0=32500000 +y_0=0 +a=6378136.5 +rf=298.2564151 +towgs84=0,0,0,0,0,0,0 +to +proj=longlat +datum=WGS84 +no_defs"},
    // Geographic SK-42
    {37.6, 55.7, 37.598128235160, 55.700041470149, "echo '37.6 55.7' | cs2cs -f %.12f +proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {135.1, 48.5, 135.101268279892, 48.500400037867, "echo '135.1 48.5' | cs2cs -f %.12f +proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {20.5, 54.7, 20.497995858221, 54.699717894641, "echo '20.5 54.7' | cs2cs -f %.12f +proj=longlat +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    // An ellipsoid by its two axes; all three rotations, a scale, an origin latitude, a scale factor
    {7423456.7, 6123456.7, 37.795195489736, 55.228726655841, "echo '7423456.7 6123456.7' | cs2cs -f %.12f +proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +a=6378245 +b=6356863.018773 +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {312345.6, -5387654.3, 37.697790338360, 56.009331194714, "echo '312345.6 -5387654.3' | cs2cs -f %.12f +proj=tmerc +lat_0=55 +lon_0=37.5 +k=0.9996 +x_0=300000 +y_0=-5500000 +ellps=GRS80 +towgs84=1.5,-2,3,0.1,0.2,-0.3,1.1 +to +proj=longlat +datum=WGS84 +no_defs"},
    {250000, -5620000, 36.738489279121, 53.919107521291, "echo '250000 -5620000' | cs2cs -f %.12f +proj=tmerc +lat_0=55 +lon_0=37.5 +k=0.9996 +x_0=300000 +y_0=-5500000 +ellps=GRS80 +towgs84=1.5,-2,3,0.1,0.2,-0.3,1.1 +to +proj=longlat +datum=WGS84 +no_defs"},
    // A sphere by its radius; an ellipsoid by its flattening and by its squared eccentricity
    {400000, 6100000, 37.437904939291, 55.029348875857, "echo '400000 6100000' | cs2cs -f %.12f +proj=tmerc +lon_0=39 +x_0=500000 +R=6371000 +towgs84=0,0,0,0,0,0,0 +to +proj=longlat +datum=WGS84 +no_defs"},
    {400000, 6100000, 37.434938826117, 55.013906272105, "echo '400000 6100000' | cs2cs -f %.12f +proj=tmerc +lon_0=39 +x_0=500000 +a=6378245 +f=0.003352329869259135 +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    {400000, 6100000, 37.434938826117, 55.013906272105, "echo '400000 6100000' | cs2cs -f %.12f +proj=tmerc +lon_0=39 +x_0=500000 +a=6378245 +es=0.006693421622965943 +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +to +proj=longlat +datum=WGS84 +no_defs"},
    // WGS84 transverse Mercator without shift, central meridian 183 (PROJ answers in -180..180)
    {500000, 7000000, -177.000000000000, 63.104209331295, "echo '500000 7000000' | cs2cs -f %.12f +proj=tmerc +lon_0=183 +x_0=500000 +ellps=WGS84 +to +proj=longlat +datum=WGS84 +no_defs"},
    {420000, 6900000, -178.536879394325, 62.198478811863, "echo '420000 6900000' | cs2cs -f %.12f +proj=tmerc +lon_0=183 +x_0=500000 +ellps=WGS84 +to +proj=longlat +datum=WGS84 +no_defs"},
};

double wrapped(double lon) { return lon > 180 ? lon - 360 : lon; }

TEST(CrsToWgs84, AgreesWithProj) {
  for (const Reference& ref : references) {
    auto crs = Crs::from_proj(definition_of(ref.command));
    ASSERT_TRUE(crs) << ref.command << ": " << crs.error().text;
    auto [lon, lat] = crs->to_wgs84(ref.x, ref.y);
    EXPECT_NEAR(wrapped(lon), ref.lon, tolerance_deg) << ref.command;
    EXPECT_NEAR(lat, ref.lat, tolerance_deg) << ref.command;
    // The prepared conversion gives the very same bits.
    auto prepared = Conversion(*crs)(ref.x, ref.y);
    EXPECT_EQ(prepared[0], lon) << ref.command;
    EXPECT_EQ(prepared[1], lat) << ref.command;
  }
}

// .prj texts as projinfo (PROJ 9.1.1) writes them; the positions they should give are the
// references above for the same datum and zone.
struct WktCase {
  std::string_view name;
  std::string_view wkt;
  double x, y, lon, lat;
};

const WktCase wkt_cases[] = {
    {"projinfo EPSG:28407 -o WKT1_GDAL (SK-42 shift chosen by the Krassovsky axis)",
     R"(PROJCS["Pulkovo 1942 / Gauss-Kruger zone 7",
    GEOGCS["Pulkovo 1942",
        DATUM["Pulkovo_1942",
            SPHEROID["Krassowsky 1940",6378245,298.3,
                AUTHORITY["EPSG","7024"]],
            AUTHORITY["EPSG","6284"]],
        PRIMEM["Greenwich",0,
            AUTHORITY["EPSG","8901"]],
        UNIT["degree",0.0174532925199433,
            AUTHORITY["EPSG","9122"]],
        AUTHORITY["EPSG","4284"]],
    PROJECTION["Transverse_Mercator"],
    PARAMETER["latitude_of_origin",0],
    PARAMETER["central_meridian",39],
    PARAMETER["scale_factor",1],
    PARAMETER["false_easting",7500000],
    PARAMETER["false_northing",0],
    UNIT["metre",1,
        AUTHORITY["EPSG","9001"]],
    AUTHORITY["EPSG","28407"]])",
     7412345.6, 6171234.5, 37.605572154404, 55.655899971052},
    {"projinfo EPSG:28407 -o WKT2_2019 --single-line",
     R"w(PROJCRS["Pulkovo 1942 / Gauss-Kruger zone 7",BASEGEOGCRS["Pulkovo 1942",DATUM["Pulkovo 1942",ELLIPSOID["Krassowsky 1940",6378245,298.3,LENGTHUNIT["metre",1]]],PRIMEM["Greenwich",0,ANGLEUNIT["degree",0.0174532925199433]],ID["EPSG",4284]],CONVERSION["6-degree Gauss-Kruger zone 7",METHOD["Transverse Mercator",ID["EPSG",9807]],PARAMETER["Latitude of natural origin",0,ANGLEUNIT["degree",0.0174532925199433],ID["EPSG",8801]],PARAMETER["Longitude of natural origin",39,ANGLEUNIT["degree",0.0174532925199433],ID["EPSG",8802]],PARAMETER["Scale factor at natural origin",1,SCALEUNIT["unity",1],ID["EPSG",8805]],PARAMETER["False easting",7500000,LENGTHUNIT["metre",1],ID["EPSG",8806]],PARAMETER["False northing",0,LENGTHUNIT["metre",1],ID["EPSG",8807]]],CS[Cartesian,2],AXIS["northing (X)",north,ORDER[1],LENGTHUNIT["metre",1]],AXIS["easting (Y)",east,ORDER[2],LENGTHUNIT["metre",1]],USAGE[SCOPE["Topographic mapping (medium scale)."],AREA["Georgia - onshore west of 36°E; Russian Federation - onshore 36°E to 42°E; Ukraine - onshore east of 36°E."],BBOX[41.43,36,69.23,42]],ID["EPSG",28407]])w",
     7412345.6, 6171234.5, 37.605572154404, 55.655899971052},
    {"projinfo EPSG:20007 -o WKT1_GDAL --single-line (SK-95 shift chosen by name)",
     R"(PROJCS["Pulkovo 1995 / Gauss-Kruger zone 7",GEOGCS["Pulkovo 1995",DATUM["Pulkovo_1995",SPHEROID["Krassowsky 1940",6378245,298.3,AUTHORITY["EPSG","7024"]],AUTHORITY["EPSG","6200"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4200"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",1],PARAMETER["false_easting",7500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AUTHORITY["EPSG","20007"]])",
     7412345.6, 6171234.5, 37.605592953743, 55.655917072716},
    {"projinfo EPSG:20907 -o WKT1_GDAL --single-line (GSK-2011: no shift)",
     R"(PROJCS["GSK-2011 / Gauss-Kruger zone 7",GEOGCS["GSK-2011",DATUM["Geodezicheskaya_Sistema_Koordinat_2011",SPHEROID["GSK-2011",6378136.5,298.2564151,AUTHORITY["EPSG","1025"]],AUTHORITY["EPSG","1159"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","7683"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",1],PARAMETER["false_easting",7500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AUTHORITY["EPSG","20907"]])",
     7412345.6, 6171234.5, 37.607383533688, 55.656834210671},
    {"projinfo EPSG:4284 -o WKT1_ESRI (geographic SK-42)",
     R"(GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])",
     37.6, 55.7, 37.598128235160, 55.700041470149},
    {"projinfo EPSG:28407 as GDAL writes it with a comma in the ellipsoid's name",
     R"(PROJCS["Pulkovo 1942 / Gauss-Kruger zone 7",GEOGCS["Pulkovo 1942",DATUM["Pulkovo_1942",SPHEROID["Krassovsky, 1942",6378245,298.3,AUTHORITY["EPSG","7024"]],AUTHORITY["EPSG","6284"]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",39],PARAMETER["scale_factor",1],PARAMETER["false_easting",7500000],PARAMETER["false_northing",0],UNIT["metre",1]])",
     7412345.6, 6171234.5, 37.605572154404, 55.655899971052},
};

TEST(CrsFromWkt, ProjinfoTextsAgreeWithProj) {
  for (const WktCase& c : wkt_cases) {
    auto crs = Crs::from_wkt(c.wkt);
    ASSERT_TRUE(crs) << c.name << ": " << crs.error().text;
    auto [lon, lat] = crs->to_wgs84(c.x, c.y);
    EXPECT_NEAR(lon, c.lon, tolerance_deg) << c.name;
    EXPECT_NEAR(lat, c.lat, tolerance_deg) << c.name;
  }
}

const Shift sk42{23.57, -140.95, -79.8, 0, -0.35, -0.79, -0.22};
const Shift sk95{24.47, -130.89, -81.56, 0, 0, -0.13, -0.22};

struct ProjCase {
  std::string_view definition;
  std::optional<Crs> want;  // none: refused with `error`
  std::string_view error = "";
};

Crs make(std::optional<TmParams> tm, double a, double f, Shift shift = {}) { return Crs{tm, a, f, shift}; }

const ProjCase proj_cases[] = {
    {"+proj=longlat +datum=WGS84 +no_defs", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {"+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs",
     make(TmParams{0, 39, 1, 7500000, 0}, 6378245, 1 / 298.3, sk42)},
    {"+proj=tmerc +lat_0=0 +lon_0=39 +k=1 +x_0=7500000 +y_0=0 +ellps=krass +units=m +no_defs",
     make(TmParams{0, 39, 1, 7500000, 0}, 6378245, 1 / 298.3)},
    {"+proj=tmerc +ellps=krass +towgs84=24.47,-130.89,-81.56,0,0,0.13,-0.22", make(TmParams{}, 6378245, 1 / 298.3, sk95)},
    {"+proj=utm +zone=37", std::nullopt, "проекция utm — поддерживаются только поперечная Меркатора и широта-долгота"},
    {"+proj=tmerc +ellps=bessel", std::nullopt, "эллипсоид bessel"},
    {"+proj=tmerc +ellps=wgs84", std::nullopt, "эллипсоид wgs84"},
    {"+proj=tmerc +k=abc", std::nullopt, "+k=abc"},
    {"+proj=tmerc +lon_0=39,5", std::nullopt, "+lon_0=39,5"},
    {"", std::nullopt, "нет +proj"},
    {"+ellps=krass +units=m", std::nullopt, "нет +proj"},
    {"+proj=tmerc +k=0.9996 +k_0=1", make(TmParams{0, 0, 1, 0, 0}, 6378137, 1 / 298.257223563)},
    {"++proj=tmerc +k_0=0.5", make(TmParams{0, 0, 0.5, 0, 0}, 6378137, 1 / 298.257223563)},
    {"proj=latlong", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {"+proj=tmerc +lon_0=30 +lon_0=33", make(TmParams{0, 33, 1, 0, 0}, 6378137, 1 / 298.257223563)},
    {"+proj=longlat +towgs84=1,2", make(std::nullopt, 6378137, 1 / 298.257223563, {1, 2, 0, 0, 0, 0, 0})},
    {"+proj=longlat +towgs84=1,x", std::nullopt, "+towgs84=1,x"},
    {"+proj=longlat +towgs84=", std::nullopt, "+towgs84="},
    {"+proj=longlat +towgs84=1,2,3,4,5,6,7,8", make(std::nullopt, 6378137, 1 / 298.257223563, {1, 2, 3, -4, -5, -6, 7})},
    {"+proj=longlat +a=6371000", make(std::nullopt, 6371000, 0)},
    {"+proj=longlat +a=6378245 +rf=298.3", make(std::nullopt, 6378245, 1 / 298.3)},
    {"+proj=longlat +rf=298.3", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {"+proj=longlat +a=6378245 +b=6356863", make(std::nullopt, 6378245, (6378245.0 - 6356863.0) / 6378245.0)},
    {"+proj=longlat +a=6378245 +b=polar", std::nullopt, "+b=polar"},
    {"+proj=longlat +a=big", std::nullopt, "+a=big"},
    {"+proj=longlat +ellps=krass +a=big", make(std::nullopt, 6378245, 1 / 298.3)},
    // The shape by flattening or eccentricity, and a sphere by its radius: honoured, not a sphere
    // of radius a or the WGS84 default.
    {"+proj=longlat +a=6378245 +f=0.0033523298692591", make(std::nullopt, 6378245, 0.0033523298692591)},
    {"+proj=longlat +a=6378245 +es=0.0066934216229659", make(std::nullopt, 6378245, 1 - std::sqrt(1 - 0.0066934216229659))},
    {"+proj=longlat +a=6378245 +e=0.0818133340169312", make(std::nullopt, 6378245, 1 - std::sqrt(1 - 0.0818133340169312 * 0.0818133340169312))},
    {"+proj=longlat +a=6378245 +f=flat", std::nullopt, "+f=flat"},
    {"+proj=longlat +R=6371000", make(std::nullopt, 6371000, 0)},
    {"+proj=longlat +R=round", std::nullopt, "+R=round"},
    // Keys that would silently move every position: refused rather than ignored.
    {"+proj=tmerc +units=ft", std::nullopt, "+units=ft — поддерживаются только метры"},
    {"+proj=tmerc +to_meter=0.3048", std::nullopt, "+to_meter=0.3048 — поддерживаются только метры"},
    {"+proj=tmerc +to_meter=1 +units=m", make(TmParams{}, 6378137, 1 / 298.257223563)},
    {"+proj=longlat +pm=paris", std::nullopt, "+pm=paris — поддерживается только Гринвич"},
    {"+proj=longlat +pm=2.337", std::nullopt, "+pm=2.337 — поддерживается только Гринвич"},
    {"+proj=longlat +pm=greenwich +pm=0", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {"+proj=tmerc +axis=neu", std::nullopt, "+axis=neu — поддерживается только порядок осей enu"},
    {"+proj=tmerc +axis=enu", make(TmParams{}, 6378137, 1 / 298.257223563)},
    // The order of the checks: ellipsoid before shift before projection.
    {"+proj=utm +ellps=bessel +towgs84=x", std::nullopt, "эллипсоид bessel"},
    {"+proj=utm +towgs84=x", std::nullopt, "+towgs84=x"},
    {"+proj=tmerc\t+lon_0=39\n+x_0=7500000", make(TmParams{0, 39, 1, 7500000, 0}, 6378137, 1 / 298.257223563)},
};

TEST(CrsFromProj, MatchesTable) {
  for (const ProjCase& c : proj_cases) {
    auto got = Crs::from_proj(c.definition);
    if (c.want) {
      ASSERT_TRUE(got) << c.definition << ": " << got.error().text;
      EXPECT_EQ(*got, *c.want) << c.definition;
    } else {
      ASSERT_FALSE(got) << c.definition;
      EXPECT_EQ(got.error().text, c.error) << c.definition;
    }
  }
}

TEST(CrsError, DisplaysReason) {
  EXPECT_EQ(CrsError{"нет +proj"}.display(), "Система координат не распознана: нет +proj");
}

struct WktShapeCase {
  std::string_view wkt;
  std::optional<Crs> want;
  std::string_view error = "";
};

const WktShapeCase wkt_shape_cases[] = {
    {R"(GEOGCS["SK-42",DATUM["x",SPHEROID["Krassowsky",6378245.0,298.3]]])", make(std::nullopt, 6378245, 1 / 298.3, sk42)},
    {R"(GEOGCS["Pulkovo 1995",DATUM["x",SPHEROID["Krassowsky",6378245.0,298.3]]])", make(std::nullopt, 6378245, 1 / 298.3, sk95)},
    {R"(GEOGCS["GSK-2011",DATUM["x",SPHEROID["GSK-2011",6378136.5,298.2564151]]])", make(std::nullopt, 6378136.5, 1 / 298.2564151)},
    {R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]]])", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {R"(GEOGCS["x",DATUM["x",SPHEROID["x",6378245,298.3],TOWGS84[1,2,3,0.1,0.2,0.3,4]]])", make(std::nullopt, 6378245, 1 / 298.3, {1, 2, 3, -0.1, -0.2, -0.3, 4})},
    {R"(GEOGCS["sphere",DATUM["x",SPHEROID["sphere",6371000]]])", make(std::nullopt, 6371000, 0)},
    {R"(GEOGCS["x",DATUM["x",ELLIPSOID["x",6378137,298.257223563,LENGTHUNIT["metre",1]]]])", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {R"(GEOGCS["x",DATUM["x"]])", std::nullopt, "в .prj нет эллипсоида"},
    {R"(GEOGCS["x",DATUM["x",SPHEROID["x"]]])", std::nullopt, "в .prj нет эллипсоида"},
    {R"(PROJCS["x",GEOGCS["x",DATUM["x",SPHEROID["x",6378137,298.257223563]]],PROJECTION["Lambert_Conformal_Conic_2SP"]])", std::nullopt, "проекция в .prj не поперечная Меркатора"},
    // A projected text that does not begin with its tag is read as geographic.
    {" PROJCS[\"x\",GEOGCS[\"x\",DATUM[\"x\",SPHEROID[\"x\",6378137,298.257223563]]],PROJECTION[\"Lambert\"]]", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {"\nPROJCS[\"x\",GEOGCS[\"x\",DATUM[\"x\",SPHEROID[\"x\",6378137,298.257223563]]],PROJECTION[\"Lambert\"]]", make(std::nullopt, 6378137, 1 / 298.257223563)},
    {R"(projcs["x",geogcs["x",datum["x",spheroid["x",6378137,298.257223563]]],projection["Gauss_Kruger"],parameter["central_meridian",39],parameter["false_easting",7500000]])", make(TmParams{0, 39, 1, 7500000, 0}, 6378137, 1 / 298.257223563)},
    // Units the reader cannot honour (projinfo EPSG:2236 -o WKT1_GDAL; EPSG:4807).
    {R"w(PROJCS["NAD83 / Florida East (ftUS)",GEOGCS["NAD83",DATUM["North_American_Datum_1983",SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]],AUTHORITY["EPSG","6269"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4269"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",24.3333333333333],PARAMETER["central_meridian",-81],PARAMETER["scale_factor",0.999941177],PARAMETER["false_easting",656166.667],PARAMETER["false_northing",0],UNIT["US survey foot",0.304800609601219,AUTHORITY["EPSG","9003"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","2236"]])w",
     std::nullopt, "в .prj единица длины не метр"},
    {R"(PROJCRS["x",BASEGEOGCRS["x",DATUM["x",ELLIPSOID["x",6378137,298.257223563,LENGTHUNIT["metre",1]]]],CONVERSION["x",METHOD["Transverse Mercator"],PARAMETER["False easting",500000,LENGTHUNIT["foot",0.3048]]]])",
     std::nullopt, "в .prj единица длины не метр"},
    {R"w(GEOGCS["NTF (Paris)",DATUM["Nouvelle_Triangulation_Francaise_Paris",SPHEROID["Clarke 1880 (IGN)",6378249.2,293.466021293627,AUTHORITY["EPSG","7011"]],AUTHORITY["EPSG","6807"]],PRIMEM["Paris",2.33722917,AUTHORITY["EPSG","8903"]],UNIT["grad",0.0157079632679489,AUTHORITY["EPSG","9105"]],AUTHORITY["EPSG","4807"]])w",
     std::nullopt, "в .prj начальный меридиан не Гринвич"},
};

TEST(CrsFromWkt, MatchesTable) {
  for (const WktShapeCase& c : wkt_shape_cases) {
    auto got = Crs::from_wkt(c.wkt);
    if (c.want) {
      ASSERT_TRUE(got) << c.wkt << ": " << got.error().text;
      EXPECT_EQ(*got, *c.want) << c.wkt;
    } else {
      ASSERT_FALSE(got) << c.wkt;
      EXPECT_EQ(got.error().text, c.error) << c.wkt;
    }
  }
}

TEST(CrsFromWkt, ChecksDeeplyNestedClausesInOnePass) {
  // Hundreds of thousands of clauses, each still open when the next begins: every one is
  // checked, and the text costs one pass rather than one pass per clause.
  const std::string head = R"(GEOGCS["x",DATUM["x",SPHEROID["x",6378137,298.257223563]],)";
  std::string open_clauses = head, greenwich = head;
  for (int level = 0; level < 200000; ++level) {
    open_clauses += "PRIMEM[";
    greenwich += R"(PRIMEM["Greenwich",0,)";
  }
  EXPECT_TRUE(Crs::from_wkt(open_clauses));
  for (int level = 0; level < 200000; ++level) greenwich += ']';
  EXPECT_TRUE(Crs::from_wkt(greenwich));
  std::string paris = greenwich;
  paris.insert(paris.size() - 200000, R"(PRIMEM["Paris",2.33722917])");
  auto refused = Crs::from_wkt(paris);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "в .prj начальный меридиан не Гринвич");
}

TEST(CrsFromWkt, ReadsWkt2LongitudeBeforeAngleUnit) {
  auto crs = Crs::from_wkt(
      R"(PROJCRS["x",BASEGEOGCRS["x",DATUM["x",ELLIPSOID["x",6378245,298.3]]],CONVERSION["x",METHOD["Transverse Mercator"],PARAMETER["Longitude of natural origin",39,ANGLEUNIT["degree",0.0174532925199433]]]])");
  ASSERT_TRUE(crs);
  ASSERT_TRUE(crs->tm);
  EXPECT_EQ(crs->tm->lon_0, 39);
}

struct BracketCase {
  std::string_view text, tag;
  std::optional<std::vector<double>> want;
};

const BracketCase bracket_cases[] = {
    {R"(SPHEROID["Krassowsky 1940",6378245,298.3,AUTHORITY["EPSG","7024"]])", "SPHEROID[", std::vector<double>{6378245, 298.3}},
    {R"(SPHEROID["Krassovsky, 1942",6378245,298.3,AUTHORITY["EPSG","7024"]])", "SPHEROID[", std::vector<double>{6378245, 298.3}},
    {R"(SPHEROID["a]b",6378245,298.3])", "SPHEROID[", std::vector<double>{6378245, 298.3}},
    {"TOWGS84[ 1 , 2.5,-3 ]", "TOWGS84[", std::vector<double>{1, 2.5, -3}},
    {"TOWGS84[]", "TOWGS84[", std::vector<double>{}},
    {"TOWGS84[1,2", "TOWGS84[", std::nullopt},
    {"SPHEROID[1]", "TOWGS84[", std::nullopt},
};

TEST(CrsBracketNumbers, MatchesTable) {
  for (const BracketCase& c : bracket_cases) EXPECT_EQ(bracket_numbers(c.text, c.tag), c.want) << c.text;
}

TEST(CrsParseList, MatchesTable) {
  EXPECT_EQ(parse_list("1, 2 ,-3.5"), (std::vector<double>{1, 2, -3.5}));
  EXPECT_EQ(parse_list("1,,2"), std::nullopt);
  EXPECT_EQ(parse_list(""), std::nullopt);
  EXPECT_EQ(parse_list("1,x"), std::nullopt);
  EXPECT_EQ(parse_list("1e3"), (std::vector<double>{1000}));
}

TEST(CrsToWgs84, Wgs84IsIdentity) {
  Crs crs = *Crs::from_proj("+proj=longlat +datum=WGS84 +no_defs");
  for (auto [x, y] : {std::pair{37.6, 55.7}, std::pair{-180.0, -90.0}, std::pair{1e300, -1e300}}) {
    EXPECT_EQ(crs.to_wgs84(x, y), (std::array{x, y}));
  }
}

TEST(CrsToWgs84, CentralMeridianOnWgs84IsExact) {
  Crs crs{TmParams{0, 39, 1, 7500000, 0}, 6378137, 1 / 298.257223563, {}};
  EXPECT_EQ(crs.to_wgs84(7500000, 0), (std::array{39.0, 0.0}));
  Crs sk42_crs{TmParams{0, 39, 1, 7500000, 0}, 6378245, 1 / 298.3, sk42};
  auto [lon, lat] = sk42_crs.to_wgs84(7500000, 0);
  // A few arc-seconds away, by the datum shift alone.
  EXPECT_GT(std::fabs(lon - 39) + std::fabs(lat), 1.0 / 3600);
  EXPECT_LT(std::fabs(lon - 39) + std::fabs(lat), 10.0 / 3600);
}

TEST(CrsTm, ForwardThenInverseReturnsThePosition) {
  // On the WGS84 ellipsoid without shift the inverse involves no datum step, so the forward
  // series and the inverse with Newton must undo each other.
  Crs crs{TmParams{0, 39, 1, 500000, 0}, 6378137, 1 / 298.257223563, {}};
  Tm tm = Tm::make(crs.a, crs.f);
  for (double lat : {0.0, 30.0, 55.7, 70.0, 84.0}) {
    for (double dlon : {-3.0, 0.0, 2.5}) {
      auto [northing, easting] = tm.forward(lat * std::numbers::pi / 180, dlon * std::numbers::pi / 180);
      auto [lon, back_lat] = crs.to_wgs84(easting + 500000, northing);
      EXPECT_NEAR(lon, 39 + dlon, 1e-11) << lat << " " << dlon;
      EXPECT_NEAR(back_lat, lat, 1e-11) << lat << " " << dlon;
    }
  }
}

TEST(CrsEcef, RoundTripsSurfacePositions) {
  const double a = 6378137, f = 1 / 298.257223563, e2 = (2 - f) * f;
  for (double lat : {-89.9, -45.0, 0.0, 55.7, 89.9, 90.0}) {
    for (double lon : {-179.5, 0.0, 37.6, 180.0}) {
      double phi = lat * std::numbers::pi / 180, lambda = lon * std::numbers::pi / 180;
      double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
      double x = n * std::cos(phi) * std::cos(lambda), y = n * std::cos(phi) * std::sin(lambda);
      double z = n * (1 - e2) * std::sin(phi);
      auto [phi2, lambda2] = ecef_to_geodetic(x, y, z, a, f);
      EXPECT_NEAR(phi2 * 180 / std::numbers::pi, lat, 1e-11) << lat << " " << lon;
      if (std::fabs(lat) < 90) {
        EXPECT_NEAR(std::remainder(lambda2 * 180 / std::numbers::pi - lon, 360), 0, 1e-11);
      }
    }
  }
}

}  // namespace
}  // namespace olvix::crs
