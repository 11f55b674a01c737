// act_sample.hpp: a survey act with every kind of block, built in code for the writers' tests
// with outside tools and for the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "olvix/report/model.hpp"

namespace olvix::report::testing {

// Every kind of block once or more, Russian text, an emoji, a table over two pages; the
// pictures are the ones given (cycled over two cards), none when the list is empty.
inline model::Document sample_act(const std::vector<model::Image>& pictures, int table_rows = 60) {
  using namespace model;
  Document d;
  d.title = "Акт № 12/2026";
  d.blocks.push_back(Approval{{"УТВЕРЖДАЮ", "Главный инженер", "ООО «Газ-Диагностика»", "__________ А. Б. Петров",
                               "«___» __________ 2026 г."}});
  d.blocks.push_back(Title{"АКТ", std::string("обследования газопровода методом дистанционного лазерного зондирования")});
  d.blocks.push_back(PlaceDate{"г. Сургут", "«26» декабря 2026 г."});
  d.blocks.push_back(Heading{"1. Общие сведения"});
  d.blocks.push_back(Fields{{{"Объект", "Газопровод-отвод к ГРС «Северная», км 12–18"},
                             {"Заказчик", "ООО «Газпром трансгаз»"},
                             {"Основание", "Договор № 45-Д от 01.12.2026"},
                             {"Эмодзи 😀?", "вопрос после эмодзи ? остаётся вопросом"}}});
  d.blocks.push_back(Paragraph{"Обследование выполнено с беспилотного воздушного судна, оснащённого лазерным "
                               "детектором метана. Прибор измеряет интегральную концентрацию метана вдоль луча, в "
                               "ppm·m; результаты привязаны к координатам WGS84.",
                               Align::justify, false});
  d.blocks.push_back(Heading{"2. Оборудование и условия"});
  d.blocks.push_back(Note{"Примечание: концентрации в %НКПР·м пересчитаны в ppm·m умножением на 500."});
  d.blocks.push_back(Heading{"4. Результаты"});
  d.blocks.push_back(Paragraph{"Таблица 1 — Выявленные очаги", Align::left, true});
  Table table{{"№", "Время", "Широта", "Долгота", "ppm·m", "Уровень"}, {}, {0.06F, 0.18F, 0.18F, 0.18F, 0.16F, 0.24F}};
  for (int i = 1; i <= table_rows; ++i)
    table.rows.push_back({std::to_string(i), "10:" + std::to_string(10 + i % 50) + ":00", "61,2" + std::to_string(i),
                          "73,4" + std::to_string(i), std::to_string(100 * i), i % 3 == 0 ? "высокий" : "повышенный"});
  d.blocks.push_back(table);
  if (!pictures.empty()) {
    d.blocks.push_back(Picture{pictures[0], "Рисунок 1 — Карта обследования", 1.0F});
    for (std::size_t i = 0; i + 1 < pictures.size(); i += 2) {
      d.blocks.push_back(Heading{"Очаг № " + std::to_string(i / 2 + 1)});
      d.blocks.push_back(PicturePair{{pictures[i], "Фото " + std::to_string(i + 1)},
                                     {{pictures[i + 1], "Фото " + std::to_string(i + 2)}}});
    }
    d.blocks.push_back(PicturePair{{pictures.back(), "Одно фото"}, std::nullopt});
  }
  d.blocks.push_back(PageBreak{});
  d.blocks.push_back(Heading{"5. Заключение"});
  d.blocks.push_back(Paragraph{"Утечек, требующих немедленного устранения, не выявлено.\nВторая строка.",
                               Align::left, false});
  d.blocks.push_back(Signatures{{{"Исполнитель, инженер", "И. И. Иванов"}, {"Представитель заказчика", ""}}});
  return d;
}

// A text-only act of about the given number of pages.
inline model::Document text_act(int pages) {
  using namespace model;
  Document d;
  d.title = "Акт обследования";
  const std::string paragraph =
      "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
      "Выявленный очаг является указанием для проверки на месте и сам по себе не подтверждает наличие утечки; "
      "отсутствие очагов не исключает утечек на участках, не попавших в полосу обзора прибора.";
  for (int page = 0; page < pages; ++page) {
    d.blocks.push_back(Heading{std::to_string(page + 1) + ". Раздел"});
    for (int i = 0; i < 6; ++i) d.blocks.push_back(Paragraph{paragraph, Align::justify, false});
    d.blocks.push_back(Table{{"№", "Значение", "Примечание"},
                             {{"1", "1 250,5", "повышенный"}, {"2", "3 100,0", "высокий"}, {"3", "90,1", "фон"}},
                             {0.1F, 0.3F, 0.6F}});
    d.blocks.push_back(PageBreak{});
  }
  return d;
}

// Texts typed on several lines, each with another line end: a place of two lines (line feed),
// a field value with CR LF, a paragraph with a lone CR, U+2028 and U+2029, a signature name
// with a line feed.
inline model::Document act_with_line_breaks() {
  using namespace model;
  Document d;
  d.title = "Акт № 3";
  d.blocks.push_back(PlaceDate{"г. Сургут\nул. Ленина, 1", "«03» января 2027 г."});
  d.blocks.push_back(Fields{{{"Место", "г. Сургут\r\nул. Ленина, 1"}}});
  d.blocks.push_back(Paragraph{"первая\rвторая\u2028третья\u2029четвёртая", Align::left, false});
  d.blocks.push_back(Signatures{{{"Исполнитель", "Иванов И. И.\nинженер"}}});
  return d;
}

}  // namespace olvix::report::testing
