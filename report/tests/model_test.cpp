#include "olvix/report/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fixtures.hpp"

namespace olvix::report::model {
namespace {

TEST(ModelJson, EveryKindOfBlock) {
  // Written by hand from the model's table: kind first, Image as width, height, source, pairs
  // as arrays, floats in their own shortest digits, bytes never written.
  const std::string want =
      R"({"title":"Акт № 7","blocks":[)"
      R"({"kind":"approval","lines":["УТВЕРЖДАЮ","____________ Иванов И. И."]},)"
      R"({"kind":"title","text":"АКТ № 7","subtitle":null},)"
      R"({"kind":"title","text":"АКТ","subtitle":"под \"кавычками\"\\\n"},)"
      R"({"kind":"place_date","place":"","date":"«05» марта 2026 г."},)"
      R"({"kind":"heading","text":"1. Общие сведения"},)"
      R"({"kind":"paragraph","text":"строка\nвторая","align":"justify","bold":false},)"
      R"({"kind":"paragraph","text":"Таблица 1. Полёты","align":"left","bold":true},)"
      R"({"kind":"paragraph","text":"c","align":"center","bold":false},)"
      R"({"kind":"paragraph","text":"r","align":"right","bold":false},)"
      R"({"kind":"note","text":"\u0001"},)"
      R"({"kind":"fields","rows":[["Объект","—"],["a","b"]]},)"
      R"({"kind":"table","headers":["№","Файл"],"rows":[["1","a.txt"],["2","b.txt"]],"widths":[0.06,0.94]},)"
      R"({"kind":"picture","image":{"width":16,"height":9,"source":"map"},"caption":"Рис. 1.","width_frac":1.0},)"
      R"({"kind":"picture_pair","left":[{"width":4,"height":3,"source":"a.jpg"},"a.jpg · 09:00:00"],"right":[{"width":2,"height":1,"source":"b.jpg"},"b"]},)"
      R"({"kind":"picture_pair","left":[{"width":4,"height":3,"source":"a.jpg"},"a"],"right":null},)"
      R"({"kind":"signatures","rows":[["Исполнитель, инженер","Петров"],["Представитель заказчика",""]]},)"
      R"({"kind":"page_break"}]})";
  EXPECT_EQ(to_json(fixtures::every_kind_document()), want);
}

TEST(ModelJson, FloatsInTheirOwnShortestDigits) {
  const std::pair<float, std::string_view> cases[] = {
      {0.06F, "0.06"},    {0.94F, "0.94"},   {1.0F, "1.0"},      {0.0F, "0.0"},
      {-0.0F, "-0.0"},    {0.1F, "0.1"},     {1e-5F, "0.00001"},   {9e-6F, "9e-6"},    {1.5e-7F, "1.5e-7"},
      {1e16F, "1e16"},    {123456.0F, "123456.0"}, {0.33333334F, "0.33333334"}, {-2.5F, "-2.5"},
      {std::numeric_limits<float>::infinity(), "null"}, {std::numeric_limits<float>::quiet_NaN(), "null"},
      {3.4028235e38F, "3.4028235e38"}, {1.234e15F, "1234000000000000.0"}, {2e-5F, "0.00002"},
  };
  for (const auto& [value, want] : cases) {
    std::string out;
    append_float(out, value);
    EXPECT_EQ(out, want) << value;
  }
}

TEST(ModelJson, KindNamesFollowTheVariantOrder) {
  EXPECT_EQ(kind_name(Block{Approval{}}), "approval");
  EXPECT_EQ(kind_name(Block{PlaceDate{}}), "place_date");
  EXPECT_EQ(kind_name(Block{PicturePair{}}), "picture_pair");
  EXPECT_EQ(kind_name(Block{PageBreak{}}), "page_break");
  EXPECT_EQ(align_name(Align::justify), "justify");
}

}  // namespace
}  // namespace olvix::report::model
