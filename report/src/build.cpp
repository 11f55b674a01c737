// The act's wording is fixed Russian text, printed byte for byte: U+00A0 inside numbers,
// U+00B7 in photo captions, U+2013 between the ends of a time range, U+2014 for a missing
// value and as a dash in sentences, «» around the day of the act date.
#include "olvix/report/build.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "olvix/core/hotspots.hpp"
#include "olvix/core/settings.hpp"
#include "olvix/report/format.hpp"
#include "line_breaks.hpp"

namespace olvix::report::build {

namespace {

using model::Align;
using model::Block;

// How far from a hotspot's peak, in whole seconds truncated toward zero, a photo still belongs
// to its card, and how many photos a card shows.
constexpr std::int64_t photo_window_seconds = 30;
constexpr std::size_t photos_per_card = 2;
constexpr std::size_t underscore_lines = 4;
constexpr std::size_t underscore_line_length = 90;

const char* level_text(settings::Level level) {
  switch (level) {
    case settings::Level::background: return "фон";
    case settings::Level::elevated: return "повышенная";
    case settings::Level::high: return "высокая";
  }
  return "фон";
}

std::string plain(std::uint64_t n) { return fmt::format("{}", n); }

// Joins the parts that are not blank, so that no separator hangs on an empty part.
std::string join_present(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (trimmed(part).empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string number_or_missing(const std::optional<double>& v) { return v ? num(*v, 0) : std::string(missing); }

// The spike ratio keeps one decimal only when it has one: 5 gives "5", 2.5 gives "2,5".
std::string ratio_text(double ratio) {
  std::string text = num(ratio, 1);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ",0") == 0) text.resize(text.size() - 2);
  return text;
}

class Builder {
 public:
  explicit Builder(const ReportInput& in)
      : in_(in),
        req_(in.options.requisites),
        settings_(in.survey.settings),
        offset_(offset_seconds(in.utc_offset_minutes)),
        zone_(zone_label(in.utc_offset_minutes)),
        number_(trimmed(in.options.number)) {}

  model::Document run() {
    approval();
    title();
    place_date();
    general();
    equipment();
    processing();
    results();
    const bool cards_section = cards();
    conclusion(cards_section);
    doc_.title = number_.empty() ? std::string("Акт обследования") : fmt::format("Акт № {}", number_);
    return std::move(doc_);
  }

 private:
  void add(Block block) { doc_.blocks.push_back(std::move(block)); }
  void heading(std::string text) { add(model::Heading{std::move(text)}); }
  void paragraph(std::string text, Align align, bool bold = false) {
    add(model::Paragraph{.text = std::move(text), .align = align, .bold = bold});
  }
  void note(std::string text) { add(model::Note{std::move(text)}); }

  void approval() {
    const std::string name = trimmed(req_.approver_name);
    if (name.empty()) return;
    model::Approval stamp;
    stamp.lines.emplace_back("УТВЕРЖДАЮ");
    if (auto position = trimmed(req_.approver_position); !position.empty()) stamp.lines.push_back(std::move(position));
    if (auto organization = trimmed(req_.organization); !organization.empty())
      stamp.lines.push_back(std::move(organization));
    stamp.lines.push_back(fmt::format("____________ {}", name));
    stamp.lines.emplace_back("«___» ____________ 20__ г.");
    add(std::move(stamp));
  }

  void title() {
    add(model::Title{.text = number_.empty() ? std::string("АКТ") : fmt::format("АКТ № {}", number_),
                     .subtitle = std::string("дистанционного обследования объекта на наличие утечек метана с "
                                             "применением беспилотного воздушного судна")});
  }

  void place_date() {
    const datetime::Date date = in_.options.date ? *in_.options.date : local_date(in_.now, offset_);
    add(model::PlaceDate{.place = trimmed(in_.options.place), .date = long_date(date)});
  }

  std::string working_time() const {
    std::optional<datetime::Instant> started;
    std::optional<datetime::Instant> ended;
    for (const auto& flight : in_.analysis.flights) {
      const auto& s = flight.summary;
      if (s.started && (!started || *s.started < *started)) started = s.started;
      if (s.ended && (!ended || *s.ended > *ended)) ended = s.ended;
    }
    if (!started || !ended) return std::string(missing);
    const std::string from_date = short_date(*started, offset_);
    const std::string to_date = short_date(*ended, offset_);
    if (from_date == to_date)
      return fmt::format("{} с {} до {} ({})", from_date, clock_time(*started, offset_), clock_time(*ended, offset_),
                         zone_);
    return fmt::format("с {} {} до {} {} ({})", from_date, clock_time(*started, offset_), to_date,
                       clock_time(*ended, offset_), zone_);
  }

  void general() {
    heading("1. Общие сведения");
    std::vector<std::string> sources;
    sources.reserve(in_.analysis.tracks.size());
    for (const auto& track : in_.analysis.tracks) sources.push_back(track.source);

    const std::string executor = join_present({trimmed(req_.executor_position), trimmed(req_.executor_name)}, " ");
    model::Fields fields;
    fields.rows = {
        {"Объект", or_missing(in_.object.name)},
        {"Местоположение", or_missing(in_.object.location)},
        {"Схема трассы", or_missing(join_present(sources, ", "))},
        {"Владелец (эксплуатирующая организация)", or_missing(in_.object.owner)},
        {"Заказчик работ", or_missing(in_.survey.details.customer)},
        {"Основание", or_missing(in_.survey.details.basis)},
        {"Исполнитель", or_missing(join_present({trimmed(req_.organization), trimmed(req_.department)}, ", "))},
        {"Состав группы", or_missing(join_present({executor, trimmed(in_.survey.details.team)}, "; "))},
        {"Дата обследования", short_date(in_.survey.date)},
        {"Время работ", working_time()},
    };
    add(std::move(fields));
  }

  void equipment() {
    heading("2. Оборудование и условия");
    // Runs of equal neighbouring names become one; blank names are then left out.
    std::vector<std::string> names;
    bool all_blv = true;
    for (const auto& file : in_.survey.flights) {
      if (names.empty() || names.back() != file.profile.name) names.push_back(file.profile.name);
      if (!std::holds_alternative<devices::format::Blv>(file.profile.format)) all_blv = false;
    }
    std::string device = trimmed(join_present(names, ", "));
    if (const std::string serial = trimmed(in_.survey.details.device_serial); !serial.empty())
      device = device.empty() ? fmt::format("заводской № {}", serial) : fmt::format("{}, заводской № {}", device, serial);

    model::Fields fields;
    // Room first: g++ 12 at -O3 sees the first emplace_back into an empty vector write past
    // an array of size 0 (a false -Warray-bounds).
    fields.rows.reserve(5);
    fields.rows.emplace_back("Газоанализатор", or_missing(device));
    if (all_blv) fields.rows.emplace_back("Метод", "дистанционный, лазерная абсорбционная спектроскопия (TDLAS)");
    fields.rows.emplace_back("Единица измерения", "ppm·m — концентрация метана, проинтегрированная вдоль луча прибора");
    fields.rows.emplace_back("Носитель", or_missing(in_.survey.details.carrier));
    fields.rows.emplace_back("Условия", or_missing(in_.survey.details.conditions));
    add(std::move(fields));
  }

  void processing() {
    heading("3. Обработка данных");
    const auto& quality = settings_.quality;
    const auto& levels = settings_.levels;
    const auto& search = settings_.hotspots;

    std::vector<std::string> criteria;
    if (quality.min_signal)
      criteria.push_back(fmt::format("сила отражённого сигнала не ниже {}", criterion(*quality.min_signal)));
    if (quality.max_range)
      criteria.push_back(
          fmt::format("расстояние до отражающей поверхности не более {} м", criterion(*quality.max_range)));
    if (quality.min_height)
      criteria.push_back(fmt::format("носитель в полёте, не ниже {} м", criterion(*quality.min_height)));
    if (quality.min_satellites)
      criteria.push_back(fmt::format("не менее {} спутников в решении носителя", *quality.min_satellites));
    std::string criteria_sentence = "Все записи приняты как достоверные.";
    if (!criteria.empty()) {
      std::string joined;
      for (const auto& c : criteria) {
        if (!joined.empty()) joined += ", ";
        joined += c;
      }
      criteria_sentence = fmt::format("Достоверными приняты значения, для которых {}.", joined);
    }
    const std::string elevated = criterion(levels.elevated);
    paragraph(fmt::format("Записи прибора обработаны программой Corvanti Olvix {}. Время переведено с часов прибора в "
                          "{}. {} Уровни концентрации: фон — до {} ppm·m, повышенная — от {} ppm·m, высокая — от {} "
                          "ppm·m.",
                          in_.version, zone_, criteria_sentence, elevated, elevated, criterion(levels.high)),
              Align::justify);
    paragraph(fmt::format("Очагом считается участок радиусом до {} м вокруг наибольшего значения, где не менее {} "
                          "достоверных измерений от {} ppm·m. Значение, в {} и более раз превышающее соседние записи, "
                          "считается одиночным выбросом прибора и очагом не считается.",
                          criterion(search.join_distance_m), search.min_points, elevated,
                          ratio_text(search.spike_ratio)),
              Align::justify);
    if (search.slant_offset_m > 0)
      paragraph(fmt::format(
                    "Прибор не записывает направление луча, но по дальномеру и высоте известно, на каком расстоянии "
                    "от беспилотного воздушного судна луч достиг земли. Если это расстояние больше {} м, а луч "
                    "отклонён от отвеса более чем на 40°, он считается наклонным: газ находился не под судном, а на "
                    "окружности этого радиуса вокруг него. Такие измерения не относятся к месту судна. Место "
                    "источника по ним определяется пересечением окружностей, полученных с разных точек; измерение, "
                    "окружность которого проходит через уже найденный очаг, считается его подтверждением.",
                    criterion(search.slant_offset_m)),
                Align::justify);
  }

  void flights_table() {
    paragraph("Таблица 1. Полёты", Align::left, true);
    model::Table table;
    table.headers = {"№",           "Файл записи",  fmt::format("Время, {}", zone_), "Записей",
                     "Достоверных", "Макс., ppm·m", "Путь, м"};
    table.widths = {0.06F, 0.26F, 0.20F, 0.11F, 0.13F, 0.13F, 0.11F};
    table.rows.reserve(in_.analysis.flights.size());
    std::uint64_t position = 0;
    for (const auto& flight : in_.analysis.flights) {
      const auto& s = flight.summary;
      std::string times = std::string(missing);
      if (s.started && s.ended) times = clock_time(*s.started, offset_) + "–" + clock_time(*s.ended, offset_);
      table.rows.push_back({plain(++position), s.file_name, std::move(times), num(static_cast<double>(s.records), 0),
                            num(static_cast<double>(s.valid), 0), number_or_missing(s.max_ppm_m), num(s.track_m, 0)});
    }
    add(std::move(table));
  }

  void summary_sentence() {
    const auto& search = in_.analysis.search;
    if (!search.hotspots.empty()) {
      std::size_t high = 0;
      std::size_t by_beams = 0;
      for (const auto& h : search.hotspots) {
        if (h.level == settings::Level::high) ++high;
        if (h.located == hotspots::Located::beams) ++by_beams;
      }
      std::string beams;
      if (by_beams > 0) beams = fmt::format(" Место {} из них вычислено по наклонному лучу.", by_beams);
      paragraph(fmt::format("Выявлено очагов повышенной концентрации: {}, из них с высокой концентрацией: {}. "
                            "Одиночных выбросов прибора: {}.{}",
                            search.hotspots.size(), high, search.spikes.size(), beams),
                Align::justify);
      return;
    }
    std::string spikes;
    if (!search.spikes.empty()) spikes = fmt::format(" Отмечено одиночных выбросов прибора: {}.", search.spikes.size());
    // The same threshold as in section 3, so the act names one criterion throughout.
    paragraph(fmt::format("Участков с концентрацией метана от {} ppm·m не выявлено.{}",
                          criterion(settings_.levels.elevated), spikes),
              Align::justify);
  }

  void map_picture() {
    if (!in_.map) return;
    auto picture = image(in_.map, "map");
    if (!picture) return;
    add(model::Picture{
        .image = std::move(*picture),
        .caption = fmt::format("Рис. {}. Схема обследования. Цвет точки — уровень концентрации, полый кружок — "
                               "измерение наклонным лучом (газ не под судном), кружок с номером — очаг, пунктир — "
                               "зона, куда мог быть направлен луч{}.",
                               1, in_.analysis.tracks.empty() ? "" : ", фиолетовая линия — трасса"),
        .width_frac = 1.0F});
  }

  void hotspots_table() {
    const auto& hotspots = in_.analysis.search.hotspots;
    if (hotspots.empty()) return;
    const bool with_routes = !in_.analysis.tracks.empty();
    paragraph("Таблица 2. Очаги", Align::left, true);
    model::Table table;
    table.headers = {"№",       "Широта", "Долгота", "Пик, ppm·m", "Уровень", fmt::format("Время пика, {}", zone_),
                     "Точек", "Точность места, м"};
    if (with_routes) {
      table.headers.emplace_back("До трассы, м");
      table.widths = {0.05F, 0.13F, 0.13F, 0.11F, 0.12F, 0.13F, 0.08F, 0.12F, 0.13F};
    } else {
      table.widths = {0.06F, 0.15F, 0.15F, 0.13F, 0.13F, 0.15F, 0.09F, 0.14F};
    }
    bool any_beams = false;
    table.rows.reserve(hotspots.size());
    for (const auto& h : hotspots) {
      const bool beams = h.located == hotspots::Located::beams;
      any_beams = any_beams || beams;
      std::string accuracy = h.uncertainty_m ? "±" + num(*h.uncertainty_m, 0) : std::string(missing);
      if (beams) accuracy += '*';
      std::vector<std::string> row = {plain(h.number),          coordinate(h.lat), coordinate(h.lon),
                                      num(h.peak_ppm_m, 0),     level_text(h.level), clock_time(h.peak_time, offset_),
                                      plain(h.points),          std::move(accuracy)};
      if (with_routes) row.push_back(number_or_missing(h.track_distance_m));
      table.rows.push_back(std::move(row));
    }
    add(std::move(table));
    note(fmt::format("Координаты — положение беспилотного воздушного судна в момент наибольшего значения, система "
                     "WGS-84. Направление луча прибор не записывает; «точность места» — наибольшее удаление точки "
                     "отражения луча от положения судна, рассчитанное по дальномеру и высоте.{}",
                     any_beams ? " * — место вычислено пересечением наклонных лучей с разных точек, точность — по "
                                 "расхождению лучей."
                               : ""));
  }

  void rings_table() {
    const auto& rings = in_.analysis.search.rings;
    if (rings.empty()) return;
    paragraph(fmt::format("Кроме того, газ зафиксирован наклонным лучом с одной точки ({}): место источника по этим "
                          "данным не определяется, он находится на окружности указанного радиуса вокруг точки "
                          "съёмки. Рекомендуется повторный облёт.",
                          rings.size()),
              Align::justify);
    paragraph("Таблица 3. Газ на наклонном луче, место не определено", Align::left, true);
    model::Table table;
    table.headers = {"Точка съёмки, широта", "Долгота", "Радиус, м", "Пик, ppm·m", fmt::format("Время, {}", zone_)};
    table.widths = {0.24F, 0.24F, 0.16F, 0.18F, 0.18F};
    table.rows.reserve(rings.size());
    for (const auto& r : rings)
      table.rows.push_back({coordinate(r.lat), coordinate(r.lon), num(r.radius_m, 0), num(r.peak_ppm_m, 0),
                            clock_time(r.time, offset_)});
    add(std::move(table));
  }

  void results() {
    heading("4. Результаты");
    flights_table();
    summary_sentence();
    map_picture();
    hotspots_table();
    rings_table();
  }

  // The photos of the peak: nearest in time first, at most two, loading no more than needed.
  std::optional<model::PicturePair> card_photos(const hotspots::Hotspot& h) const {
    struct Candidate {
      const photos::PlacedPhoto* photo;
      std::int64_t distance_s;
    };
    std::vector<Candidate> candidates;
    for (const auto& photo : in_.analysis.photos) {
      if (photo.flight != h.peak_flight) continue;
      // Whole seconds truncated toward zero from the exact difference, so 30.9 s counts.
      const __int128 seconds = datetime::diff_nanos(photo.time, h.peak_time) / datetime::nanos_per_second;
      const __int128 distance = seconds < 0 ? -seconds : seconds;
      if (distance > photo_window_seconds) continue;
      candidates.push_back({&photo, static_cast<std::int64_t>(distance)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance_s < b.distance_s; });
    std::vector<model::CaptionedImage> taken;
    for (const auto& c : candidates) {
      if (taken.size() == photos_per_card || !in_.photo_loader) break;
      auto picture = image(in_.photo_loader(c.photo->file_name), c.photo->file_name);
      if (!picture) continue;
      taken.emplace_back(std::move(*picture),
                         fmt::format("{} · {}", c.photo->file_name, clock_time(c.photo->time, offset_)));
    }
    if (taken.empty()) return std::nullopt;
    model::PicturePair pair{.left = std::move(taken[0]), .right = std::nullopt};
    if (taken.size() > 1) pair.right = std::move(taken[1]);
    return pair;
  }

  void card(const hotspots::Hotspot& h) {
    paragraph(fmt::format("Очаг № {}", h.number), Align::left, true);
    const bool beams = h.located == hotspots::Located::beams;
    model::Fields fields;
    fields.rows.reserve(8);  // as in equipment(): room first, against g++ 12's false -Warray-bounds
    fields.rows.emplace_back(beams ? "Координаты (вычислены)" : "Координаты пика",
                             fmt::format("{}, {}", coordinate(h.lat), coordinate(h.lon)));
    fields.rows.emplace_back("Наибольшее значение", fmt::format("{} ppm·m ({})", num(h.peak_ppm_m, 0), level_text(h.level)));
    fields.rows.emplace_back("Среднее по очагу", fmt::format("{} ppm·m", num(h.mean_ppm_m, 0)));
    fields.rows.emplace_back("Измерений в очаге", plain(h.points));
    fields.rows.emplace_back("Время", fmt::format("{}–{}, пик в {} ({})", clock_time(h.first_time, offset_),
                                                  clock_time(h.last_time, offset_), clock_time(h.peak_time, offset_),
                                                  zone_));
    fields.rows.emplace_back("Протяжённость", fmt::format("до {} м от пика", num(h.extent_m, 0)));
    if (h.uncertainty_m) fields.rows.emplace_back("Точность места", fmt::format("±{} м", num(*h.uncertainty_m, 0)));
    if (beams)
      fields.rows.emplace_back("Как найдено место", fmt::format("пересечением наклонных лучей с {} точек съёмки", h.views));
    else if (h.slant_points > 0)
      fields.rows.emplace_back("Подтверждение", fmt::format("наклонным лучом с {} точек съёмки, измерений: {}", h.views,
                                                            h.slant_points));
    add(std::move(fields));
    if (auto pair = card_photos(h)) add(std::move(*pair));
  }

  bool cards() {
    const auto& hotspots = in_.analysis.search.hotspots;
    if (!in_.options.cards || hotspots.empty()) return false;
    add(model::PageBreak{});
    heading("5. Карточки очагов");
    const std::uint64_t limit = std::max<std::uint64_t>(in_.options.max_cards, 1);
    const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(hotspots.size(), limit));
    for (std::size_t at = 0; at < shown; ++at) card(hotspots[at]);
    if (shown < hotspots.size())
      note(fmt::format("Карточки приведены для {} наиболее сильных очагов из {}; остальные — в таблице 2.", shown,
                       hotspots.size()));
    return true;
  }

  void conclusion(bool cards_section) {
    heading(fmt::format("{}. Заключение", cards_section ? 6 : 5));
    std::vector<std::string> lines;
    line_breaks::for_each(in_.survey.details.conclusion, [&](std::string_view text) {
      if (std::string line = trimmed(text); !line.empty()) lines.push_back(std::move(line));
    });
    if (lines.empty()) {
      for (std::size_t n = 0; n < underscore_lines; ++n) paragraph(std::string(underscore_line_length, '_'), Align::left);
    } else {
      for (auto& line : lines) paragraph(std::move(line), Align::justify);
    }
    note("Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
         "Выявленный очаг является указанием для проверки на месте и сам по себе не подтверждает наличие утечки; "
         "отсутствие очагов не исключает утечек на участках, не попавших в полосу обзора прибора.");
    const std::string position = trimmed(req_.executor_position);
    model::Signatures signatures;
    signatures.rows.emplace_back(position.empty() ? std::string("Исполнитель") : fmt::format("Исполнитель, {}", position),
                                 trimmed(req_.executor_name));
    signatures.rows.emplace_back("Представитель заказчика", "");
    add(std::move(signatures));
  }

  const ReportInput& in_;
  const prefs::Requisites& req_;
  const settings::AnalysisSettings& settings_;
  std::int32_t offset_;
  std::string zone_;
  std::string number_;
  model::Document doc_;
};

}  // namespace

model::Document build(const ReportInput& input) { return Builder(input).run(); }

}  // namespace olvix::report::build
