#include "support/fixtures.hpp"

#include <cstdlib>
#include <utility>

#include "olvix/report/jpeg.hpp"

namespace olvix::report::fixtures {

datetime::Instant at(std::string_view rfc3339) {
  auto instant = datetime::parse_rfc3339(rfc3339);
  if (!instant) std::abort();
  return *instant;
}

model::Bytes bytes(std::vector<std::uint8_t> content) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(content));
}

model::Bytes jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t components) {
  return bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, static_cast<std::uint8_t>(8 + 3 * components), 0x08,
                static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), components, 0xFF, 0xD9});
}

model::Document every_kind_document() {
  using namespace model;
  const Image map{.bytes = bytes({jpeg::map_placeholder.begin(), jpeg::map_placeholder.end()}), .source = "map",
                  .width = 16, .height = 9};
  const Image a{.bytes = jpeg(4, 3), .source = "a.jpg", .width = 4, .height = 3};
  const Image b{.bytes = jpeg(2, 1), .source = "b.jpg", .width = 2, .height = 1};
  Document doc;
  doc.title = "Акт № 7";
  doc.blocks = {
      Approval{{"УТВЕРЖДАЮ", "____________ Иванов И. И."}},
      Title{"АКТ № 7", std::nullopt},
      Title{"АКТ", "под \"кавычками\"\\\n"},
      PlaceDate{"", "«05» марта 2026 г."},
      Heading{"1. Общие сведения"},
      Paragraph{"строка\nвторая", Align::justify, false},
      Paragraph{"Таблица 1. Полёты", Align::left, true},
      Paragraph{"c", Align::center, false},
      Paragraph{"r", Align::right, false},
      Note{"\x01"},
      Fields{{{"Объект", "—"}, {"a", "b"}}},
      Table{{"№", "Файл"}, {{"1", "a.txt"}, {"2", "b.txt"}}, {0.06F, 0.94F}},
      Picture{map, "Рис. 1.", 1.0F},
      PicturePair{{a, "a.jpg · 09:00:00"}, CaptionedImage{b, "b"}},
      PicturePair{{a, "a"}, std::nullopt},
      Signatures{{{"Исполнитель, инженер", "Петров"}, {"Представитель заказчика", ""}}},
      PageBreak{},
  };
  return doc;
}

build::PhotoLoader loader_over(std::shared_ptr<PhotoShelf> shelf) {
  return [shelf = std::move(shelf)](std::string_view name) -> model::Bytes {
    shelf->calls.emplace_back(name);
    auto it = shelf->files.find(name);
    return it == shelf->files.end() ? nullptr : it->second;
  };
}

namespace {

devices::DeviceProfile csv_profile(std::string name) {
  devices::DeviceProfile profile;
  profile.id = "csv-1";
  profile.name = std::move(name);
  profile.format = devices::format::Csv{};
  return profile;
}

summary::FlightSummary flight_summary(std::string file, std::string_view from, std::string_view to,
                                      std::uint64_t records, std::uint64_t valid, std::optional<double> max_ppm_m,
                                      double track_m) {
  summary::FlightSummary s;
  s.file_name = std::move(file);
  s.device = "BLV";
  s.started = at(from);
  s.ended = at(to);
  s.records = records;
  s.valid = valid;
  s.max_ppm_m = max_ppm_m;
  s.track_m = track_m;
  return s;
}

tracks::Track route(std::string source) {
  tracks::Track track;
  track.id = "t20260301000000000001";
  track.name = source.substr(0, source.find('.'));
  track.source = std::move(source);
  return track;
}

prefs::Requisites full_requisites() {
  prefs::Requisites r;
  r.organization = " ООО «Газ-Контроль» ";
  r.department = "Лаборатория диагностики";
  r.address = "г. Тверь";
  r.contacts = "+7 000 000-00-00";
  r.executor_name = "Петров П. П.";
  r.executor_position = "инженер";
  r.approver_name = "Иванов И. И.";
  r.approver_position = "Главный инженер";
  return r;
}

}  // namespace

build::ReportInput empty_act() {
  build::ReportInput in;
  in.version = "1.4.2";
  in.utc_offset_minutes = 180;
  in.now = at("2026-03-05T22:30:00Z");
  in.survey.date = datetime::Date{2026, 3, 5};
  return in;
}

build::ReportInput full_act() {
  build::ReportInput in = empty_act();
  in.object.id = "o20260301000000000001";
  in.object.name = "Газопровод-отвод к ГРС «Заречная»";
  in.object.location = "Тверская обл., Калининский р-н";
  in.object.owner = "АО «Газпром газораспределение Тверь»";
  in.survey.id = "s20260305000000000001";
  in.survey.object_id = in.object.id;
  in.survey.title = "Весеннее обследование";
  in.survey.flights = {{"flight-1.txt", "/media/card/flight-1.txt", devices::DeviceProfile::blv_ch4_400()},
                       {"flight-2.txt", "/media/card/flight-2.txt", devices::DeviceProfile::blv_ch4_400()}};
  in.survey.details = {.customer = "ООО «Заказчик»",
                       .basis = "Договор № 15 от 01.03.2026",
                       .carrier = "DJI Matrice 300 RTK",
                       .device_serial = " 123 ",
                       .conditions = "ясно, ветер 2 м/с, −3 °C",
                       .team = "Сидоров С. С.",
                       .conclusion = "Утечек не выявлено.\n\n  Рекомендуется плановое обследование.  \n"};
  in.options.number = " 12 ";
  in.options.place = "г. Тверь";
  in.options.date = datetime::Date{2026, 3, 6};
  in.options.requisites = full_requisites();
  in.analysis.flights = {
      {"flight-1.txt", flight_summary("flight-1.txt", "2026-03-05T09:00:00Z", "2026-03-05T09:40:00Z", 12345, 12001,
                                      87.4, 5234.6),
       {}, {}},
      {"flight-2.txt", flight_summary("flight-2.txt", "2026-03-05T10:05:00Z", "2026-03-05T10:30:00.5Z", 800, 790,
                                      std::nullopt, 1500.5),
       {}, {}},
  };
  in.analysis.tracks = {route("a.kml"), route("b.shp")};
  return in;
}

build::ReportInput csv_act() {
  build::ReportInput in = empty_act();
  in.object.name = "Площадка";
  in.survey.flights = {{"a.csv", "a.csv", csv_profile("Мой прибор")}, {"b.csv", "b.csv", csv_profile("Мой прибор")}};
  in.survey.settings.quality = {.min_signal = std::nullopt, .min_satellites = std::nullopt, .max_range = std::nullopt,
                                .min_height = std::nullopt};
  in.survey.settings.hotspots.slant_offset_m = 0;
  in.utc_offset_minutes = 0;
  in.analysis.flights = {
      {"a.csv", flight_summary("a.csv", "2026-03-05T23:50:00Z", "2026-03-06T00:20:00Z", 10, 10, 12.0, 300), {}, {}},
  };
  return in;
}

build::ReportInput rich_act(std::shared_ptr<PhotoShelf> shelf) {
  build::ReportInput in = full_act();
  in.options.requisites.approver_name = "";
  in.map = jpeg(1600, 900);

  hotspots::Hotspot nadir;
  nadir.number = 1;
  nadir.lat = 56.8584321;
  nadir.lon = 35.9006789;
  nadir.peak_ppm_m = 1523.6;
  nadir.peak_time = at("2026-03-05T09:10:00Z");
  nadir.peak_flight = 0;
  nadir.peak_seq = 120;
  nadir.mean_ppm_m = 640.2;
  nadir.points = 14;
  nadir.first_time = at("2026-03-05T09:09:40Z");
  nadir.last_time = at("2026-03-05T09:10:25Z");
  nadir.extent_m = 11.6;
  nadir.uncertainty_m = 3.5;
  nadir.level = settings::Level::high;
  nadir.track_distance_m = 4.4;
  nadir.located = hotspots::Located::nadir;
  nadir.slant_points = 3;
  nadir.views = 2;

  hotspots::Hotspot beams;
  beams.number = 2;
  beams.lat = 56.86;
  beams.lon = 35.91;
  beams.peak_ppm_m = 240.0;
  beams.peak_time = at("2026-03-05T10:12:00Z");
  beams.peak_flight = 1;
  beams.mean_ppm_m = 180.5;
  beams.points = 5;
  beams.first_time = at("2026-03-05T10:11:00Z");
  beams.last_time = at("2026-03-05T10:14:00Z");
  beams.extent_m = 0;
  beams.uncertainty_m = 12.4;
  beams.level = settings::Level::elevated;
  beams.located = hotspots::Located::beams;
  beams.views = 3;
  beams.slant_points = 5;
  in.analysis.search.hotspots = {nadir, beams};

  in.analysis.search.spikes = {{.flight = 0, .seq = 7, .ppm_m = 9000, .lat = 56.1, .lon = 35.1, .time = at("2026-03-05T09:01:00Z")},
                               {.flight = 0, .seq = 8, .ppm_m = 800, .lat = 56.1, .lon = 35.1, .time = at("2026-03-05T09:02:00Z")},
                               {.flight = 1, .seq = 9, .ppm_m = 300, .lat = 56.1, .lon = 35.1, .time = at("2026-03-05T10:06:00Z")}};
  in.analysis.search.rings = {{.flight = 1, .seq = 44, .time = at("2026-03-05T10:20:05.75Z"), .lat = 56.87,
                               .lon = 35.92, .radius_m = 41.5, .peak_ppm_m = 350, .points = 2,
                               .level = settings::Level::elevated}};

  const auto photo = [](std::string name, std::string_view time, std::uint64_t flight) {
    photos::PlacedPhoto p;
    p.file_name = name;
    p.path = "/store/photos/" + name;
    p.time = at(time);
    p.flight = flight;
    p.lat = 56.85;
    p.lon = 35.9;
    return p;
  };
  in.analysis.photos = {
      photo("DJI_20260305120940.JPG", "2026-03-05T09:09:40Z", 0),  // -20 s
      photo("DJI_20260305121005.JPG", "2026-03-05T09:10:05Z", 0),  // +5 s, missing on the shelf
      photo("DJI_20260305121005_2.JPG", "2026-03-05T09:10:05.9Z", 0),  // +5.9 s reads as 5
      photo("DJI_20260305121000.JPG", "2026-03-05T09:10:00Z", 1),  // the peak time, another flight
      photo("DJI_20260305121045.JPG", "2026-03-05T09:10:45Z", 0),  // 45 s: too far
      photo("DJI_20260305121025.JPG", "2026-03-05T09:10:25Z", 0),  // 25 s: in reach, never needed
  };
  shelf->files["DJI_20260305120940.JPG"] = jpeg(4000, 3000);
  shelf->files["DJI_20260305121005_2.JPG"] = jpeg(4000, 2250);
  shelf->files["DJI_20260305121000.JPG"] = jpeg(10, 10);
  shelf->files["DJI_20260305121045.JPG"] = jpeg(10, 10);
  shelf->files["DJI_20260305121025.JPG"] = jpeg(10, 10);
  in.photo_loader = loader_over(std::move(shelf));
  return in;
}

}  // namespace olvix::report::fixtures
