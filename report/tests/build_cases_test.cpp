// Single-value cases of the act: each changes one input and checks only the blocks it touches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/report/build.hpp"
#include "olvix/report/jpeg.hpp"
#include "support/fixtures.hpp"

namespace olvix::report::build {
namespace {

using fixtures::at;

template <class T>
std::vector<const T*> all_of(const model::Document& doc) {
  std::vector<const T*> found;
  for (const auto& block : doc.blocks)
    if (const T* b = std::get_if<T>(&block)) found.push_back(b);
  return found;
}
// Keeps built documents alive for the whole test, so pointers into them stay valid.
const model::Document& keep(model::Document doc) {
  static std::vector<std::unique_ptr<model::Document>> kept;
  kept.push_back(std::make_unique<model::Document>(std::move(doc)));
  return *kept.back();
}

// The pointers point into the document: a temporary one would leave them dangling.
template <class T>
std::vector<const T*> all_of(const model::Document&&) = delete;

// The block right after the heading with this text.
const model::Block* after_heading(const model::Document& doc, std::string_view heading) {
  for (std::size_t at = 0; at + 1 < doc.blocks.size(); ++at)
    if (const auto* h = std::get_if<model::Heading>(&doc.blocks[at]); h && h->text == heading)
      return &doc.blocks[at + 1];
  return nullptr;
}

std::optional<std::string> field(const model::Document& doc, std::string_view heading, std::string_view key) {
  const model::Block* block = after_heading(doc, heading);
  const auto* fields = block ? std::get_if<model::Fields>(block) : nullptr;
  if (!fields) return std::nullopt;
  for (const auto& [k, v] : fields->rows)
    if (k == key) return v;
  return std::nullopt;
}

std::optional<std::string> general(const model::Document& doc, std::string_view key) {
  return field(doc, "1. Общие сведения", key);
}
std::optional<std::string> equipment(const model::Document& doc, std::string_view key) {
  return field(doc, "2. Оборудование и условия", key);
}

// The paragraphs of section 3, in order.
std::vector<std::string> processing(const model::Document& doc) {
  std::vector<std::string> texts;
  bool inside = false;
  for (const auto& block : doc.blocks) {
    if (const auto* h = std::get_if<model::Heading>(&block)) inside = h->text == "3. Обработка данных";
    else if (const auto* p = std::get_if<model::Paragraph>(&block); p && inside) texts.push_back(p->text);
  }
  return texts;
}

bool has_paragraph(const model::Document& doc, std::string_view text) {
  for (const auto* p : all_of<model::Paragraph>(doc))
    if (p->text == text) return true;
  return false;
}

bool has_heading(const model::Document& doc, std::string_view text) {
  for (const auto* h : all_of<model::Heading>(doc))
    if (h->text == text) return true;
  return false;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

hotspots::Hotspot nadir_hotspot(std::uint64_t number, double peak) {
  hotspots::Hotspot h;
  h.number = number;
  h.lat = 56.5;
  h.lon = 35.5;
  h.peak_ppm_m = peak;
  h.peak_time = at("2026-03-05T09:00:00Z");
  h.first_time = h.peak_time;
  h.last_time = h.peak_time;
  h.points = 3;
  h.level = settings::Level::elevated;
  return h;
}

TEST(BuildCases, ApprovalStamp) {
  auto in = fixtures::empty_act();
  in.options.requisites.approver_name = " Иванов И. И. ";
  const auto doc = build(in);
  ASSERT_FALSE(doc.blocks.empty());
  const auto* stamp = std::get_if<model::Approval>(&doc.blocks[0]);
  ASSERT_TRUE(stamp);
  const std::vector<std::string> want = {"УТВЕРЖДАЮ", "____________ Иванов И. И.", "«___» ____________ 20__ г."};
  EXPECT_EQ(stamp->lines, want);

  in.options.requisites.approver_name = " \u00A0 ";
  EXPECT_TRUE(std::holds_alternative<model::Title>(build(in).blocks.at(0)));
}

TEST(BuildCases, NumberOfTheAct) {
  struct Case {
    std::string_view number, title, document_title;
  };
  const Case cases[] = {{"   ", "АКТ", "Акт обследования"}, {" 12  ", "АКТ № 12", "Акт № 12"}, {" 7 ", "АКТ № 7", "Акт № 7"}};
  for (const auto& c : cases) {
    auto in = fixtures::empty_act();
    in.options.number = c.number;
    const auto doc = build(in);
    EXPECT_EQ(std::get<model::Title>(doc.blocks.at(0)).text, c.title) << c.number;
    EXPECT_EQ(doc.title, c.document_title) << c.number;
  }
}

TEST(BuildCases, ActDate) {
  auto in = fixtures::empty_act();
  in.options.date = datetime::Date{2026, 3, 5};
  in.now = at("2030-01-01T12:00:00Z");
  EXPECT_EQ(std::get<model::PlaceDate>(build(in).blocks.at(1)).date, "«05» марта 2026 г.");
  in.options.date.reset();
  in.now = at("2026-03-05T22:30:00Z");
  EXPECT_EQ(std::get<model::PlaceDate>(build(in).blocks.at(1)).date, "«06» марта 2026 г.");
  in.utc_offset_minutes = 0;
  EXPECT_EQ(std::get<model::PlaceDate>(build(in).blocks.at(1)).date, "«05» марта 2026 г.");
}

TEST(BuildCases, RouteSources) {
  auto in = fixtures::full_act();
  EXPECT_EQ(general(build(in), "Схема трассы"), "a.kml, b.shp");
  in.analysis.tracks[0].source = "";
  in.analysis.tracks[1].source = " ";
  // No separator hangs on an empty part.
  EXPECT_EQ(general(build(in), "Схема трассы"), "—");
  in.analysis.tracks[1].source = "b.shp";
  EXPECT_EQ(general(build(in), "Схема трассы"), "b.shp");
  in.analysis.tracks.clear();
  EXPECT_EQ(general(build(in), "Схема трассы"), "—");
}

TEST(BuildCases, SiteTextsAreTrimmed) {
  auto in = fixtures::full_act();
  in.object.location = " \t ";
  in.object.name = "\u3000 Площадка \n";
  const auto doc = build(in);
  EXPECT_EQ(general(doc, "Местоположение"), "—");
  EXPECT_EQ(general(doc, "Объект"), "Площадка");
}

TEST(BuildCases, ExecutorAndTeam) {
  struct Case {
    std::string_view organization, department, position, name, team;
    std::string_view executor, group;
  };
  const Case cases[] = {
      {"ООО", "", "инженер", "Петров", "Сидоров", "ООО", "инженер Петров; Сидоров"},
      {"", "", "", "", "Сидоров, Козлов", "—", "Сидоров, Козлов"},
      {" ", "Отдел", "", "Петров", "", "Отдел", "Петров"},
      {"", "", "", "", " ", "—", "—"},
  };
  for (const auto& c : cases) {
    auto in = fixtures::empty_act();
    in.options.requisites.organization = c.organization;
    in.options.requisites.department = c.department;
    in.options.requisites.executor_position = c.position;
    in.options.requisites.executor_name = c.name;
    in.survey.details.team = c.team;
    const auto doc = build(in);
    EXPECT_EQ(general(doc, "Исполнитель"), c.executor) << c.organization << "/" << c.department;
    EXPECT_EQ(general(doc, "Состав группы"), c.group) << c.position << "/" << c.name << "/" << c.team;
  }
}

TEST(BuildCases, WorkingTime) {
  auto in = fixtures::full_act();
  EXPECT_EQ(general(build(in), "Время работ"), "05.03.2026 с 12:00:00 до 13:30:00 (МСК)");
  in.analysis.flights[1].summary.ended = at("2026-03-05T21:10:00Z");  // 00:10 next day at +3 h
  EXPECT_EQ(general(build(in), "Время работ"), "с 05.03.2026 12:00:00 до 06.03.2026 00:10:00 (МСК)");
  for (auto& flight : in.analysis.flights) flight.summary.started.reset();
  EXPECT_EQ(general(build(in), "Время работ"), "—");
}

TEST(BuildCases, DeviceNames) {
  auto user = devices::DeviceProfile::blv_ch4_400();
  user.id = "user";
  user.name = "Мой прибор";
  const auto named = [](std::string name) {
    auto p = devices::DeviceProfile::blv_ch4_400();
    p.name = std::move(name);
    return p;
  };
  struct Case {
    std::vector<devices::DeviceProfile> profiles;
    std::string_view serial;
    std::string_view want;
  };
  const Case cases[] = {
      {{devices::DeviceProfile::blv_ch4_400(), devices::DeviceProfile::blv_ch4_400(), user}, "",
       "BLV BL-CH4 400, Мой прибор"},
      {{named("A"), named("B"), named("A")}, "", "A, B, A"},
      {{named("A")}, " 123 ", "A, заводской № 123"},
      // No device name before the serial: no hanging ", ".
      {{}, "123", "заводской № 123"},
      {{named(" ")}, "123", "заводской № 123"},
      {{named(""), named("B")}, "", "B"},
      {{}, "", "—"},
  };
  for (const auto& c : cases) {
    auto in = fixtures::empty_act();
    for (const auto& p : c.profiles) in.survey.flights.push_back({"f.txt", "f.txt", p});
    in.survey.details.device_serial = c.serial;
    EXPECT_EQ(equipment(build(in), "Газоанализатор"), c.want) << c.want;
  }
}

TEST(BuildCases, MethodRowOnlyForBlvLogs) {
  auto in = fixtures::full_act();
  EXPECT_TRUE(equipment(build(in), "Метод"));
  in.survey.flights[1].profile.format = devices::format::Csv{};
  const auto doc = build(in);
  EXPECT_FALSE(equipment(doc, "Метод"));
  EXPECT_TRUE(equipment(doc, "Единица измерения"));
}

TEST(BuildCases, CriteriaAsApplied) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {{3.0, "3"}, {2.5, "2,5"}, {99.5, "99,5"}, {0.25, "0,25"}, {1e-4, "0,000"}, {nan, "NaN"}};
  for (const auto& c : cases) {
    auto in = fixtures::empty_act();
    auto& s = in.survey.settings;
    s.quality.min_signal = c.value;
    s.quality.max_range = c.value;
    s.quality.min_height = c.value;
    s.levels.elevated = c.value;
    s.levels.high = c.value;
    s.hotspots.join_distance_m = c.value;
    s.hotspots.slant_offset_m = std::isnan(c.value) ? 1.5 : c.value;
    const std::string v(c.text);
    const auto paragraphs = processing(build(in));
    ASSERT_EQ(paragraphs.size(), 3u) << v;
    EXPECT_TRUE(contains(paragraphs[0], "сила отражённого сигнала не ниже " + v + ", расстояние до отражающей "
                                        "поверхности не более " + v + " м, носитель в полёте, не ниже " + v + " м."))
        << v;
    EXPECT_TRUE(contains(paragraphs[0], "фон — до " + v + " ppm·m, повышенная — от " + v + " ppm·m, высокая — от " +
                                            v + " ppm·m."))
        << v;
    EXPECT_TRUE(contains(paragraphs[1], "радиусом до " + v + " м") && contains(paragraphs[1], "измерений от " + v))
        << v;
    const std::string slant = std::isnan(c.value) ? "1,5" : v;
    EXPECT_TRUE(contains(paragraphs[2], "больше " + slant + " м")) << v;
    // The summary of section 4 names the same threshold.
    EXPECT_TRUE(has_paragraph(build(in), "Участков с концентрацией метана от " + v + " ppm·m не выявлено.")) << v;
  }
}

TEST(BuildCases, QualityTests) {
  auto in = fixtures::empty_act();
  in.survey.settings.quality = {.min_signal = std::nullopt, .min_satellites = 7, .max_range = std::nullopt,
                                .min_height = std::nullopt};
  EXPECT_TRUE(contains(processing(build(in)).at(0),
                       " Достоверными приняты значения, для которых не менее 7 спутников в решении носителя. "));
  in.survey.settings.quality.min_satellites.reset();
  EXPECT_TRUE(contains(processing(build(in)).at(0), " Все записи приняты как достоверные. "));
}

TEST(BuildCases, ThresholdsAndCountsInSectionThree) {
  auto in = fixtures::empty_act();
  in.survey.settings.levels.elevated = 1500;
  in.survey.settings.hotspots.min_points = 1000;
  in.survey.settings.hotspots.spike_ratio = 2.5;
  in.survey.settings.hotspots.slant_offset_m = 0;
  const auto paragraphs = processing(build(in));
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_TRUE(contains(paragraphs[0], "фон — до 1\u00A0500 ppm·m, повышенная — от 1\u00A0500 ppm·m"));
  EXPECT_TRUE(contains(paragraphs[1], "не менее 1000 достоверных измерений от 1\u00A0500 ppm·m. Значение, в 2,5 и"));
}

TEST(BuildCases, SummarySentence) {
  auto in = fixtures::empty_act();
  in.analysis.search.spikes.resize(3);
  EXPECT_TRUE(has_paragraph(build(in), "Участков с концентрацией метана от 100 ppm·m не выявлено. Отмечено одиночных "
                                       "выбросов прибора: 3."));
  in.analysis.search.spikes.clear();
  auto high = nadir_hotspot(1, 2000);
  high.level = settings::Level::high;
  high.located = hotspots::Located::beams;
  in.analysis.search.hotspots = {high, nadir_hotspot(2, 150)};
  const auto doc = build(in);
  EXPECT_TRUE(has_paragraph(doc, "Выявлено очагов повышенной концентрации: 2, из них с высокой концентрацией: 1. "
                                 "Одиночных выбросов прибора: 0. Место 1 из них вычислено по наклонному лучу."));
  EXPECT_TRUE(has_paragraph(doc, "Таблица 2. Очаги"));
}

TEST(BuildCases, MapPicture) {
  auto in = fixtures::empty_act();
  in.map = std::make_shared<const std::vector<std::uint8_t>>(jpeg::map_placeholder.begin(), jpeg::map_placeholder.end());
  auto pictures = all_of<model::Picture>(keep(build(in)));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->image.source, "map");
  EXPECT_EQ(pictures[0]->image.width, 16u);
  EXPECT_EQ(pictures[0]->image.height, 9u);
  EXPECT_EQ(pictures[0]->width_frac, 1.0F);
  EXPECT_EQ(pictures[0]->image.bytes.get(), in.map.get());  // the map buffer is shared, not copied
  EXPECT_TRUE(contains(pictures[0]->caption, "направлен луч."));

  in.map = fixtures::bytes({'G', 'I', 'F', '8', '9', 'a', 0, 0});
  EXPECT_TRUE(all_of<model::Picture>(keep(build(in))).empty());
  in.map = nullptr;
  EXPECT_TRUE(all_of<model::Picture>(keep(build(in))).empty());
}

TEST(BuildCases, HotspotTableColumns) {
  auto in = fixtures::empty_act();
  auto beams = nadir_hotspot(1, 300);
  beams.located = hotspots::Located::beams;
  beams.uncertainty_m = 12.4;
  auto unknown = nadir_hotspot(2, 200);
  unknown.located = hotspots::Located::beams;
  in.analysis.search.hotspots = {beams, unknown};
  auto tables = all_of<model::Table>(keep(build(in)));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1]->headers.size(), 8u);
  EXPECT_EQ(tables[1]->widths.size(), 8u);
  EXPECT_EQ(tables[1]->rows.at(0).at(7), "±12*");
  EXPECT_EQ(tables[1]->rows.at(1).at(7), "—*");

  in.analysis.tracks = {tracks::Track{.id = "t1", .name = "a", .source = "a.kml", .lines = {}, .points = {}}};
  const auto doc = build(in);
  tables = all_of<model::Table>(doc);
  EXPECT_EQ(tables[1]->headers.size(), 9u);
  EXPECT_EQ(tables[1]->widths.size(), 9u);
  EXPECT_EQ(tables[1]->rows.at(0).size(), 9u);
  EXPECT_EQ(tables[1]->rows.at(0).at(8), "—");
}

TEST(BuildCases, CardRows) {
  auto in = fixtures::empty_act();
  auto beams = nadir_hotspot(1, 300);
  beams.located = hotspots::Located::beams;
  beams.uncertainty_m = 12.4;
  beams.views = 3;
  beams.slant_points = 4;
  in.analysis.search.hotspots = {beams, nadir_hotspot(2, 200)};
  const auto fields = all_of<model::Fields>(keep(build(in)));
  ASSERT_EQ(fields.size(), 4u);  // sections 1 and 2, then the two cards
  const auto& first = fields[2]->rows;
  EXPECT_EQ(first.at(0).first, "Координаты (вычислены)");
  EXPECT_EQ(first.at(6), (model::TextPair{"Точность места", "±12 м"}));
  EXPECT_EQ(first.at(7), (model::TextPair{"Как найдено место", "пересечением наклонных лучей с 3 точек съёмки"}));
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(fields[3]->rows.size(), 6u);  // nadir, no slant points, no uncertainty
  EXPECT_EQ(fields[3]->rows.at(0).first, "Координаты пика");
}

TEST(BuildCases, NumberOfCards) {
  struct Case {
    std::uint64_t max_cards;
    std::size_t cards;
    std::optional<std::string_view> note;
  };
  const Case cases[] = {
      {10, 10, "Карточки приведены для 10 наиболее сильных очагов из 15; остальные — в таблице 2."},
      {0, 1, "Карточки приведены для 1 наиболее сильных очагов из 15; остальные — в таблице 2."},
      {20, 15, std::nullopt},
      {15, 15, std::nullopt},
  };
  for (const auto& c : cases) {
    auto in = fixtures::empty_act();
    for (std::uint64_t n = 1; n <= 15; ++n) in.analysis.search.hotspots.push_back(nadir_hotspot(n, 1000.0 - n));
    in.options.max_cards = c.max_cards;
    const auto doc = build(in);
    std::size_t cards = 0;
    for (const auto* p : all_of<model::Paragraph>(doc)) cards += p->text.starts_with("Очаг № ");
    EXPECT_EQ(cards, c.cards) << c.max_cards;
    std::optional<std::string> note;
    for (const auto* n : all_of<model::Note>(doc))
      if (n->text.starts_with("Карточки")) note = n->text;
    EXPECT_EQ(note, c.note) << c.max_cards;
    EXPECT_TRUE(has_heading(doc, "6. Заключение"));
  }
}

TEST(BuildCases, NoCardsSection) {
  auto rings_only = fixtures::empty_act();
  rings_only.analysis.search.rings = {hotspots::BeamRing{}};
  auto doc = build(rings_only);
  EXPECT_TRUE(has_paragraph(doc, "Таблица 3. Газ на наклонном луче, место не определено"));
  EXPECT_FALSE(has_heading(doc, "5. Карточки очагов"));
  EXPECT_TRUE(has_heading(doc, "5. Заключение"));

  auto cards_off = fixtures::empty_act();
  cards_off.analysis.search.hotspots = {nadir_hotspot(1, 500)};
  cards_off.options.cards = false;
  doc = build(cards_off);
  EXPECT_TRUE(all_of<model::PageBreak>(doc).empty());
  EXPECT_FALSE(has_heading(doc, "5. Карточки очагов"));
  EXPECT_TRUE(has_heading(doc, "5. Заключение"));
}

TEST(BuildCases, PhotoWindowTruncatesTowardZero) {
  auto shelf = std::make_shared<fixtures::PhotoShelf>();
  auto in = fixtures::empty_act();
  in.analysis.search.hotspots = {nadir_hotspot(1, 500)};  // peak at 09:00:00, flight 0
  const auto photo = [](std::string name, std::string_view time) {
    photos::PlacedPhoto p;
    p.file_name = std::move(name);
    p.time = at(time);
    return p;
  };
  in.analysis.photos = {photo("late.jpg", "2026-03-05T09:00:30.9Z"), photo("early.jpg", "2026-03-05T08:59:29.1Z"),
                        photo("far.jpg", "2026-03-05T09:00:31Z"), photo("far-early.jpg", "2026-03-05T08:59:29Z")};
  for (const auto& p : in.analysis.photos) shelf->files[p.file_name] = fixtures::jpeg(8, 6);
  in.photo_loader = fixtures::loader_over(shelf);
  const auto pairs = all_of<model::PicturePair>(keep(build(in)));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0]->left.first.source, "late.jpg");  // -30.9 s and +30.9 s both count as 30
  ASSERT_TRUE(pairs[0]->right);
  EXPECT_EQ(pairs[0]->right->first.source, "early.jpg");
  EXPECT_EQ(pairs[0]->left.second, "late.jpg · 12:00:30");
  EXPECT_EQ(shelf->calls, (std::vector<std::string>{"late.jpg", "early.jpg"}));
}

TEST(BuildCases, PhotosThatAreNoJpegAreSkippedAndBuffersAreShared) {
  auto shelf = std::make_shared<fixtures::PhotoShelf>();
  auto in = fixtures::empty_act();
  auto second = nadir_hotspot(2, 400);
  in.analysis.search.hotspots = {nadir_hotspot(1, 500), second};  // both peaks at 09:00:00
  photos::PlacedPhoto png;
  png.file_name = "a.png";
  png.time = at("2026-03-05T09:00:01Z");
  photos::PlacedPhoto jpg = png;
  jpg.file_name = "b.jpg";
  in.analysis.photos = {png, jpg};
  shelf->files["a.png"] = fixtures::bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  shelf->files["b.jpg"] = fixtures::jpeg(8, 6);
  in.photo_loader = fixtures::loader_over(shelf);
  const auto pairs = all_of<model::PicturePair>(keep(build(in)));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0]->left.first.source, "b.jpg");
  EXPECT_FALSE(pairs[0]->right);
  // The loader is asked once per card; the same buffer it hands out is what both cards hold.
  EXPECT_EQ(shelf->calls.size(), 4u);
  EXPECT_EQ(pairs[0]->left.first.bytes.get(), shelf->files["b.jpg"].get());
  EXPECT_EQ(pairs[1]->left.first.bytes.get(), shelf->files["b.jpg"].get());

  in.photo_loader = nullptr;  // no loader: no photos, no failure
  EXPECT_TRUE(all_of<model::PicturePair>(keep(build(in))).empty());
}

TEST(BuildCases, Conclusion) {
  auto in = fixtures::empty_act();
  in.survey.details.conclusion = "Первая строка.\n\nВторая.\r\nТретья.";
  auto doc = build(in);
  EXPECT_TRUE(has_paragraph(doc, "Первая строка."));
  EXPECT_TRUE(has_paragraph(doc, "Вторая."));
  EXPECT_TRUE(has_paragraph(doc, "Третья."));
  in.survey.details.conclusion = "Одна.\n\n   \nДве.";
  doc = build(in);
  std::size_t after = 0;
  bool inside = false;
  for (const auto& block : doc.blocks) {
    if (const auto* h = std::get_if<model::Heading>(&block)) inside = h->text == "5. Заключение";
    else if (const auto* p = std::get_if<model::Paragraph>(&block); p && inside) {
      ++after;
      EXPECT_EQ(p->align, model::Align::justify);
    }
  }
  EXPECT_EQ(after, 2u);
  // A lone CR and U+2028 end a line as a line feed does.
  in.survey.details.conclusion = "Один.\rДва.\u2028Три.";
  doc = build(in);
  EXPECT_TRUE(has_paragraph(doc, "Один."));
  EXPECT_TRUE(has_paragraph(doc, "Два."));
  EXPECT_TRUE(has_paragraph(doc, "Три."));
  in.survey.details.conclusion = " \n \u00A0\n";
  doc = build(in);
  std::size_t lines = 0;
  for (const auto* p : all_of<model::Paragraph>(doc)) lines += p->text == std::string(90, '_');
  EXPECT_EQ(lines, 4u);
}

TEST(BuildCases, Signatures) {
  auto in = fixtures::empty_act();
  in.options.requisites.executor_position = " инженер ";
  in.options.requisites.executor_name = " Петров ";
  auto rows = all_of<model::Signatures>(keep(build(in))).at(0)->rows;
  EXPECT_EQ(rows.at(0), (model::TextPair{"Исполнитель, инженер", "Петров"}));
  EXPECT_EQ(rows.at(1), (model::TextPair{"Представитель заказчика", ""}));
  in.options.requisites.executor_position = "";
  rows = all_of<model::Signatures>(keep(build(in))).at(0)->rows;
  EXPECT_EQ(rows.at(0).first, "Исполнитель");
}

TEST(BuildCases, FlightRowsWithMissingValues) {
  auto in = fixtures::full_act();
  in.analysis.flights[0].summary.started.reset();
  const auto table = all_of<model::Table>(keep(build(in))).at(0);
  EXPECT_EQ(table->rows.at(0).at(2), "—");
  EXPECT_EQ(table->rows.at(1).at(5), "—");
  EXPECT_EQ(table->rows.at(0).at(3), "12\u00A0345");
}

TEST(BuildCases, OffsetOfADayFallsBackToMoscowTime) {
  for (std::int32_t minutes : {1440, -1440, 100000}) {
    auto in = fixtures::full_act();
    in.utc_offset_minutes = minutes;
    const auto doc = build(in);
    EXPECT_EQ(general(doc, "Время работ"), "05.03.2026 с 12:00:00 до 13:30:00 (МСК)") << minutes;
    EXPECT_TRUE(contains(processing(doc).at(0), "Время переведено с часов прибора в МСК.")) << minutes;
  }
  auto in = fixtures::full_act();
  in.utc_offset_minutes = 1439;
  EXPECT_EQ(general(build(in), "Время работ"), "06.03.2026 с 08:59:00 до 10:29:00 (UTC+23.983333333333334)");
}

TEST(BuildCases, NonFiniteValuesPrintAsTheyAre) {
  auto in = fixtures::empty_act();
  auto h = nadir_hotspot(1, std::numeric_limits<double>::quiet_NaN());
  h.lat = std::numeric_limits<double>::infinity();
  in.analysis.search.hotspots = {h};
  const auto row = all_of<model::Table>(keep(build(in))).at(1)->rows.at(0);
  EXPECT_EQ(row.at(1), "inf");
  EXPECT_EQ(row.at(3), "NaN");
}

}  // namespace
}  // namespace olvix::report::build
