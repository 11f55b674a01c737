// pdf::render: the block layout, the footers and the objects in their fixed numbering.
#include <clocale>
#include <cmath>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_layout.hpp"
#include "pdf_support.hpp"

namespace olvix::report::pdf {
namespace {

using namespace olvix::report::testing;
using namespace olvix::report::model;

constexpr double tolerance = 1e-3;

std::string rendered(const Document& document) {
  auto bytes = render(document);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::string();
}

// The pages of a rendered file: each page's operations, in page order.
struct Rendered {
  std::string bytes;
  PdfFile file;
  std::vector<std::vector<Operation>> pages;
};

Rendered read(const Document& document) {
  Rendered r;
  r.bytes = rendered(document);
  r.file = parse_pdf(r.bytes);
  const auto& tree = r.file.object(2).value;
  for (const auto& kid : tree["Kids"].array()) {
    const auto& page = r.file.resolve(kid);
    r.pages.push_back(parse_content(*r.file.resolve(page.value["Contents"]).stream));
  }
  return r;
}

Document doc(std::vector<Block> blocks, std::string title = "Акт № 7") {
  return Document{std::move(title), std::move(blocks)};
}

std::vector<Shown> without_footer(const std::vector<Operation>& ops) {
  auto texts = shown(ops);
  if (!texts.empty() && texts.back().text.starts_with("Страница ")) texts.pop_back();
  return texts;
}

TEST(PdfRender, EmptyDocumentIsOnePageWithItsFooter) {
  const Rendered r = read(doc({}));
  EXPECT_EQ(r.file.header, "%PDF-1.7");
  ASSERT_EQ(r.file.objects.size(), 15u);
  for (std::size_t i = 0; i < r.file.objects.size(); ++i) EXPECT_EQ(r.file.objects[i].number, static_cast<int>(i + 1));
  ASSERT_EQ(r.pages.size(), 1u);
  const auto texts = shown(r.pages[0]);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Страница 1 из 1");
  EXPECT_EQ(texts[0].font, "F1");
  EXPECT_EQ(texts[0].size, 8);
  EXPECT_NEAR(texts[0].y, 31.181103, 1e-6);
  const auto* faces = fonts::embedded();
  Font regular{&(*faces)[0], {}};
  EXPECT_NEAR(texts[0].x, x0 + (column - regular.width("Страница 1 из 1", 8)) * 0.5, 1e-4);
  const auto& ops = r.pages[0];
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0].op, "rg");
  EXPECT_NEAR(ops[0].num(2), 0.48, 1e-6);
  // The content stream's final line feed is left off.
  const std::string& content = *r.file.object(15).stream;
  EXPECT_EQ(content.back(), 'T');
}

TEST(PdfRender, WritesTheFixedObjectsAndTrailer) {
  const Rendered r = read(doc({}, "Акт № 7 😀"));
  EXPECT_EQ(r.file.object(1).value["Type"].name(), "Catalog");
  EXPECT_EQ(r.file.object(1).value["Pages"].ref().number, 2);
  EXPECT_EQ(r.file.object(2).value["Count"].number(), 1);
  const auto& info = r.file.object(3).value;
  EXPECT_EQ(info["Creator"].bytes(), "Corvanti Olvix");
  EXPECT_EQ(info["Producer"].bytes(), "Corvanti Olvix");
  // UTF-16BE with a byte-order mark; the emoji as a surrogate pair.
  EXPECT_EQ(info["Title"].bytes(), std::string("\xFE\xFF\x04\x10\x04\x3A\x04\x42\x00\x20\x21\x16\x00\x20\x00\x37"
                                               "\x00\x20\xD8\x3D\xDE\x00",
                                               22));
  EXPECT_FALSE(info.has("CreationDate"));
  EXPECT_EQ(r.file.trailer["Root"].ref().number, 1);
  EXPECT_EQ(r.file.trailer["Info"].ref().number, 3);
  EXPECT_EQ(r.file.trailer["Size"].number(), 16);
  EXPECT_FALSE(r.file.trailer.has("ID"));
  const auto& page = r.file.object(14).value;
  EXPECT_EQ(page["Type"].name(), "Page");
  EXPECT_EQ(page["Parent"].ref().number, 2);
  const auto& box = page["MediaBox"].array();
  EXPECT_NEAR(box[2].number(), 595.2756, 1e-9);
  EXPECT_NEAR(box[3].number(), 841.8898, 1e-9);
  EXPECT_EQ(page["Resources"]["Font"]["F1"].ref().number, 4);
  EXPECT_EQ(page["Resources"]["Font"]["F2"].ref().number, 9);
  EXPECT_FALSE(page["Resources"].has("XObject"));
}

TEST(PdfRender, CrossReferenceOffsetsPointAtTheirObjects) {
  const Rendered r = read(doc({Heading{"1. Общие сведения"}, Picture{frame_image(10, 10), "c", 0.5F}}));
  ASSERT_EQ(r.file.xref_offsets.size(), r.file.objects.size() + 1);
  EXPECT_EQ(r.file.xref_offsets[0], 0u);
  for (const auto& o : r.file.objects) EXPECT_EQ(r.file.xref_offsets.at(o.number), o.offset) << o.number;
}

struct FontCase {
  int first;
  const char* base;
  std::vector<double> bbox;
  double stem_v;
  std::size_t size;
};

TEST(PdfRender, EmbedsBothFontsWholeAsCompositeFonts) {
  const Rendered r = read(doc({Paragraph{"Жирный", Align::left, true}}));
  const std::vector<FontCase> cases = {{4, "PTSans-Regular", {-355, -245, 1093, 993}, 80, 278612},
                                       {9, "PTSans-Bold", {-387, -273, 1191, 1010}, 140, 288340}};
  const auto* faces = fonts::embedded();
  for (std::size_t f = 0; f < cases.size(); ++f) {
    const auto& c = cases[f];
    const auto& type0 = r.file.object(c.first).value;
    EXPECT_EQ(type0["Subtype"].name(), "Type0");
    EXPECT_EQ(type0["BaseFont"].name(), c.base);
    EXPECT_EQ(type0["Encoding"].name(), "Identity-H");
    EXPECT_EQ(type0["DescendantFonts"].array()[0].ref().number, c.first + 1);
    EXPECT_EQ(type0["ToUnicode"].ref().number, c.first + 4);
    const auto& cid = r.file.object(c.first + 1).value;
    EXPECT_EQ(cid["Subtype"].name(), "CIDFontType2");
    EXPECT_EQ(cid["CIDSystemInfo"]["Ordering"].bytes(), "Identity");
    EXPECT_EQ(cid["CIDToGIDMap"].name(), "Identity");
    EXPECT_EQ(cid["DW"].number(), 0);
    const auto& w = cid["W"].array();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].number(), 0);
    const auto& widths = w[1].array();
    ASSERT_EQ(widths.size(), 720u);
    for (std::size_t g = 0; g < widths.size(); ++g) EXPECT_EQ(widths[g].number(), (*faces)[f].advances[g]);
    const auto& descriptor = r.file.object(c.first + 2).value;
    EXPECT_EQ(descriptor["Flags"].number(), 32);
    EXPECT_EQ(descriptor["Ascent"].number(), 1018);
    EXPECT_EQ(descriptor["Descent"].number(), -276);
    EXPECT_EQ(descriptor["CapHeight"].number(), 700);
    EXPECT_EQ(descriptor["StemV"].number(), c.stem_v);
    EXPECT_EQ(descriptor["ItalicAngle"].number(), 0);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(descriptor["FontBBox"].array()[i].number(), c.bbox[i]);
    const auto& file = r.file.object(c.first + 3);
    EXPECT_EQ(file.value["Length1"].number(), static_cast<double>(c.size));
    EXPECT_EQ(file.stream->size(), c.size);
    EXPECT_EQ(*file.stream, std::string(reinterpret_cast<const char*>((*faces)[f].file.data()), c.size));
  }
}

// bfchar entries of a ToUnicode stream, code to UTF-16BE hex, and the size of each block.
struct CMap {
  std::map<std::string, std::string> entries;
  std::vector<std::size_t> blocks;
};

CMap read_cmap(const std::string& stream) {
  CMap cmap;
  const auto ops = parse_content(stream);
  std::size_t in_block = 0;
  for (const auto& op : ops) {
    if (op.op == "beginbfchar") {
      cmap.blocks.push_back(static_cast<std::size_t>(op.num(0)));
      in_block = 0;
    }
    if (op.op == "endbfchar") {
      EXPECT_EQ(op.operands.size(), 2 * cmap.blocks.back());
      for (std::size_t i = 0; i + 1 < op.operands.size(); i += 2)
        cmap.entries[op.operands[i].bytes()] = op.operands[i + 1].bytes();
      in_block += op.operands.size() / 2;
    }
  }
  return cmap;
}

TEST(PdfRender, ToUnicodeMapsEveryUsedGlyphInBlocksOfAtMostHundred) {
  std::string many;
  for (char32_t c = U'!'; c <= U'~'; ++c) text::append_utf8(many, c);
  for (char32_t c = U'А'; c <= U'я'; ++c) text::append_utf8(many, c);
  const Rendered r = read(doc({Paragraph{many, Align::left, false}}));
  const CMap regular = read_cmap(*r.file.object(8).stream);
  for (std::size_t n : regular.blocks) EXPECT_LE(n, 100u);
  EXPECT_GE(regular.entries.size(), 150u);
  EXPECT_EQ(regular.blocks.size(), (regular.entries.size() + 99) / 100);
  // Nothing was drawn in bold: its map has no entries at all.
  const std::string& bold = *r.file.object(13).stream;
  EXPECT_EQ(bold.find("bfchar"), std::string::npos);
  EXPECT_NE(bold.find("/CMapName /Custom def"), std::string::npos);
  EXPECT_NE(bold.find("/Ordering (UCS)"), std::string::npos);
}

TEST(PdfRender, QuestionMarkGlyphAlwaysMapsToQuestionMark) {
  const Rendered r = read(doc({Paragraph{"😀 и ?", Align::left, false}}));
  const CMap cmap = read_cmap(*r.file.object(8).stream);
  std::size_t question = 0;
  for (const auto& [code, text] : cmap.entries) {
    if (text == std::string("\x00\x3F", 2)) ++question;
    EXPECT_NE(text, std::string("\xD8\x3D\xDE\x00", 4));
  }
  EXPECT_EQ(question, 1u);
}

TEST(PdfRender, PageBreaksGiveCountedBlankPages) {
  for (std::size_t breaks : {1u, 2u, 3u}) {
    const Rendered r = read(doc(std::vector<Block>(breaks, PageBreak{})));
    ASSERT_EQ(r.pages.size(), breaks + 1);
    for (std::size_t i = 0; i < r.pages.size(); ++i) {
      const auto texts = shown(r.pages[i]);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, "Страница " + std::to_string(i + 1) + " из " + std::to_string(breaks + 1));
    }
    EXPECT_EQ(r.file.objects.back().number, static_cast<int>(13 + 2 * (breaks + 1)));
  }
}

TEST(PdfRender, PicturesGetTheirColourSpaceAndOneObjectEachTimeTheyAreDrawn) {
  const auto grey = frame_image(16, 16, 1);
  const auto cmyk = frame_image(16, 16, 4);
  const auto rgb = frame_image(16, 16, 3);
  model::Image not_jpeg{share({'P', 'N', 'G', 0, 0, 0, 0, 0}), "x.png", 4, 4};
  model::Image no_bytes{nullptr, "gone.jpg", 4, 4};
  const Rendered r = read(doc({Picture{grey, "a", 0.3F}, Picture{cmyk, "b", 0.3F},
                               PicturePair{{rgb, "c"}, {{rgb, "d"}}}, Picture{not_jpeg, "e", 0.2F},
                               Picture{no_bytes, "f", 0.2F}}));
  const std::size_t k = 6;
  const std::size_t n = r.pages.size();
  EXPECT_EQ(r.file.objects.back().number, static_cast<int>(13 + k + 2 * n));
  const std::vector<std::string> spaces = {"DeviceGray", "DeviceCMYK", "DeviceRGB", "DeviceRGB", "DeviceRGB",
                                           "DeviceRGB"};
  for (std::size_t i = 0; i < k; ++i) {
    const auto& image = r.file.object(static_cast<int>(14 + i));
    EXPECT_EQ(image.value["Subtype"].name(), "Image");
    EXPECT_EQ(image.value["Filter"].name(), "DCTDecode");
    EXPECT_EQ(image.value["BitsPerComponent"].number(), 8);
    EXPECT_EQ(image.value["ColorSpace"].name(), spaces[i]) << i;
    EXPECT_EQ(image.value.has("Decode"), i == 1) << i;
  }
  const auto& decode = r.file.object(15).value["Decode"].array();
  ASSERT_EQ(decode.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(decode[i].number(), i % 2 == 0 ? 1 : 0);
  EXPECT_EQ(r.file.object(14).value["Width"].number(), 16);
  EXPECT_EQ(*r.file.object(14).stream, std::string(grey.bytes->begin(), grey.bytes->end()));
  EXPECT_TRUE(r.file.object(19).stream->empty());
  // The pair's two pictures are two objects although they share their bytes.
  const auto& page = r.file.resolve(r.file.object(2).value["Kids"].array()[0]).value;
  const auto& xobjects = page["Resources"]["XObject"].dict();
  EXPECT_EQ(xobjects.at("Im2").ref().number, 16);
  EXPECT_EQ(xobjects.at("Im3").ref().number, 17);
}

TEST(PdfRender, SameDocumentGivesTheSameBytesUnderAnyLocale) {
  const Document d = doc({Title{"АКТ", std::string("обследования")}, Paragraph{"0,5 1.25 ½", Align::justify, false},
                          Table{{"№", "Значение"}, {{"1", "2,5"}}, {0.06F, 0.94F}},
                          Picture{frame_image(300, 200), "Рис. 1", 1.0F}});
  const std::string first = rendered(d);
  EXPECT_EQ(rendered(d), first);
  // A C++ locale with a decimal comma: nothing of the writer formats through it.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale::global(std::locale(std::locale::classic(), new Comma));
  const std::string with_comma = rendered(d);
  std::locale::global(std::locale::classic());
  EXPECT_EQ(with_comma, first);
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
  std::locale::global(std::locale("ru_RU.UTF-8"));
  const std::string localised = rendered(d);
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(localised, first);
}

// Renderings on several threads share the font tables and give the same bytes.
TEST(PdfRender, ConcurrentRenderingsGiveTheSameBytes) {
  const Document d = doc({Heading{"1. Общие сведения"}, Paragraph{"Текст ? 😀", Align::justify, false},
                          Table{{"A", "B"}, {{"1", "2"}}, {0.5F, 0.5F}}});
  const std::string expected = rendered(d);
  std::vector<std::string> results(6);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&d, &result] { result = *render(d); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

// Block layout: where each kind draws its first text, against the printed positions.
TEST(PdfRender, LaysOutEachKindOfBlock) {
  struct Case {
    const char* name;
    Block block;
    std::vector<std::pair<std::string, std::pair<double, double>>> texts;  // text, x, y
  };
  const std::vector<Case> cases = {
      {"approval", Approval{{"УТВЕРЖДАЮ"}}, {{"УТВЕРЖДАЮ", {342.2835, top - 14.3 + 3.08}}}},
      {"title", Title{"АКТ", std::string("sub")}, {{"АКТ", {-1, top - 6 - 18.2 + 3.92}}, {"sub", {-1, top - 6 - 18.2 - 15.6 + 3.36}}}},
      {"place_date", PlaceDate{"", "1 января"}, {{"г. ____________", {x0, top - 14.3 + 3.08}}, {"1 января", {-2, top - 14.3 + 3.08}}}},
      {"heading", Heading{"1. Общие"}, {{"1. Общие", {x0, top - 8 - 15.6 + 3.36}}}},
      {"paragraph", Paragraph{"Текст", Align::left, false}, {{"Текст", {x0, top - 14.3 + 3.08}}}},
      {"note", Note{"Примечание"}, {{"Примечание", {x0, top - 11.7 + 2.52}}}},
      {"fields", Fields{{{"Объект", "Газопровод"}}}, {{"Объект", {x0, top - 14.3 + 3.08}}, {"Газопровод", {253.41736, top - 14.3 + 3.08}}}},
      {"table", Table{{"H"}, {{"c"}}, {1.0F}}, {{"H", {x0 + 3, top - 12}}, {"c", {x0 + 3, top - 17.7 - 12}}}},
      {"signatures", Signatures{{{"Исполнитель", "Иванов И. И."}}}, {{"Исполнитель", {x0, top - 38}}, {"подпись", {323.57483, top - 49}}, {"Иванов И. И.", {426.47247, top - 38}}}},
  };
  const auto* faces = fonts::embedded();
  const Font regular{&(*faces)[0], {}};
  for (const auto& c : cases) {
    const Rendered r = read(doc({c.block}));
    const auto texts = without_footer(r.pages[0]);
    ASSERT_EQ(texts.size(), c.texts.size()) << c.name;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.texts[i].first) << c.name;
      double x = c.texts[i].second.first;
      if (x == -2) x = 552.756 - regular.width(texts[i].text, 11);
      if (x >= 0 || x == -2) {
        EXPECT_NEAR(texts[i].x, x, tolerance) << c.name << " " << texts[i].text;
      }
      EXPECT_NEAR(texts[i].y, c.texts[i].second.second, tolerance) << c.name << " " << texts[i].text;
    }
  }
}

TEST(PdfRender, DerivedPositionsMatchTheirPrintedValues) {
  EXPECT_NEAR(right_edge, 552.756, 1e-4);
  const std::vector<std::pair<float, double>> derived = {
      {layout::approval_x, 342.2835},         {layout::approval_width, 210.47246},
      {layout::subtitle_x, 122.456696},       {layout::subtitle_width, 392.88193},
      {layout::field_key_width, 162.37798},   {layout::field_value_x, 253.41736},
      {layout::field_value_width, 299.33862}, {layout::picture_cap, 463.0394},
      {layout::pair_column, 229.85829},       {layout::pair_right_x, 322.89767},
      {layout::pair_cap, 252.56694},          {layout::role_width, 204.47246},
      {layout::signature_line_x1, 295.51184}, {layout::signature_line_x2, 412.44098},
      {layout::signature_word_x, 323.57483},  {layout::signature_name_x, 426.47247},
  };
  for (const auto& [value, printed] : derived) EXPECT_NEAR(value, printed, 1e-4) << printed;
  // Signature lines: under the role column's end and to the right edge for an empty name.
  const Rendered r = read(doc({Signatures{{{"Представитель заказчика", ""}}}}));
  const auto lines = only(r.pages[0], "m");
  const auto ends = only(r.pages[0], "l");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].num(0), 295.51184, tolerance);
  EXPECT_NEAR(ends[0].num(0), 412.44098, tolerance);
  EXPECT_NEAR(lines[1].num(0), 426.47247, tolerance);
  EXPECT_NEAR(ends[1].num(0), 552.756, tolerance);
  EXPECT_NEAR(lines[0].num(1), top - 38 - 2, tolerance);
}

std::vector<Operation> image_draws(const std::vector<Operation>& ops) { return only(ops, "cm"); }

TEST(PdfRender, ScalesAndCentresPictures) {
  // A portrait picture at full width is cut to 463.0394 pt height and centred.
  const Rendered single = read(doc({Picture{frame_image(1000, 2000), "Рис.", 1.0F}}));
  const auto cm = image_draws(single.pages[0]);
  ASSERT_EQ(cm.size(), 1u);
  EXPECT_NEAR(cm[0].num(3), 463.0394, tolerance);
  EXPECT_NEAR(cm[0].num(0), 231.5197, tolerance);
  EXPECT_NEAR(cm[0].num(4), x0 + (column - cm[0].num(0)) * 0.5, tolerance);
  EXPECT_NEAR(cm[0].num(5), top - 4 - 463.0394, tolerance);
  // In a pair the same picture is limited to 252.56694 pt and narrower than its column.
  const Rendered pair = read(doc({PicturePair{{frame_image(1000, 2000), "Л"}, {{frame_image(400, 300), "П"}}}}));
  const auto pcm = image_draws(pair.pages[0]);
  ASSERT_EQ(pcm.size(), 2u);
  EXPECT_NEAR(pcm[0].num(3), 252.56694, tolerance);
  EXPECT_LT(pcm[0].num(0), 229.85829);
  EXPECT_NEAR(pcm[1].num(0), 229.85829, tolerance);
  EXPECT_NEAR(pcm[1].num(4), 322.89767, tolerance);
  EXPECT_NEAR(pcm[1].num(5) + pcm[1].num(3), top - 4, tolerance);  // top-aligned
  const auto texts = without_footer(pair.pages[0]);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0].y, texts[1].y, tolerance);
}

// A width fraction that is no positive finite number draws no picture and keeps the cursor.
TEST(PdfRender, BadPictureWidthDrawsOnlyTheCaption) {
  for (float frac : {std::nanf(""), -1.0F, 0.0F, INFINITY, 1e38F}) {
    const Rendered r = read(doc({Picture{frame_image(10, 10), "подпись к рисунку", frac}, Paragraph{"после", Align::left, false}}));
    EXPECT_TRUE(image_draws(r.pages[0]).empty()) << frac;
    const auto texts = without_footer(r.pages[0]);
    ASSERT_EQ(texts.size(), 2u) << frac;
    EXPECT_NEAR(texts[1].y, top - 4 - 2 - 11.7 - 6 - 14.3 + 3.08, tolerance) << frac;
  }
}

TEST(PdfRender, BoldParagraphBeforeATableKeepsRoomForIt) {
  // Fill the first page to just above the 84.3 pt that the table's start needs.
  for (const bool before_table : {true, false}) {
    std::vector<Block> blocks;
    for (int i = 0; i < 37; ++i) blocks.push_back(Paragraph{"строка", Align::left, false});
    blocks.push_back(Paragraph{"Таблица 1", Align::left, true});
    if (before_table) blocks.push_back(Table{{"H"}, {{"c"}}, {1.0F}});
    else blocks.push_back(Note{"n"});
    const Rendered r = read(doc(blocks));
    const auto first = without_footer(r.pages[0]);
    const bool bold_on_first = std::any_of(first.begin(), first.end(), [](const Shown& s) { return s.text == "Таблица 1"; });
    EXPECT_EQ(bold_on_first, !before_table);
  }
}

TEST(PdfRender, LongSignatureNamesAndRolesWrapInTheirColumns) {
  std::string name;
  while (text::code_points(name) < 200) name += "Константинопольский ";
  std::string role = "Исполнитель, ведущий инженер отдела диагностики линейной части магистральных газопроводов";
  const Rendered r = read(doc({Signatures{{{role, name}, {"Представитель заказчика", ""}}}}));
  const auto* faces = fonts::embedded();
  const Font regular{&(*faces)[0], {}};
  double lowest_name = 1e9;
  std::size_t name_lines = 0;
  for (const auto& s : without_footer(r.pages[0])) {
    EXPECT_LE(s.x + regular.width(s.text, 11), 552.756 + tolerance) << s.text;
    if (s.x > 426) {
      ++name_lines;
      lowest_name = std::min(lowest_name, s.y);
    }
  }
  EXPECT_GT(name_lines, 5u);
  // The next row starts 28 pt below the name's last line.
  const auto lines = only(r.pages[0], "m");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NEAR(lines[1].num(1), lowest_name - 28 - 2, tolerance);
}

TEST(PdfRender, LongPlaceAndDateWrapInsteadOfRunningOff) {
  const std::string place = "г. Новый Уренгой, Ямало-Ненецкий автономный округ, промышленная зона, участок газопровода";
  const Rendered r = read(doc({PlaceDate{place, "«26» декабря 2026 г."}, Paragraph{"после", Align::left, false}}));
  const auto* faces = fonts::embedded();
  const Font regular{&(*faces)[0], {}};
  const auto texts = without_footer(r.pages[0]);
  ASSERT_GE(texts.size(), 4u);
  const double date_x = texts[1].x;
  EXPECT_NEAR(date_x + regular.width(texts[1].text, 11), 552.756, tolerance);
  for (const auto& s : texts) {
    if (s.text == "после") continue;
    EXPECT_LE(s.x + regular.width(s.text, 11), 552.756 + tolerance);
    if (s.x < date_x - 1) {
      EXPECT_LT(s.x + regular.width(s.text, 11), date_x);
    }
  }
}

// A place typed on two lines keeps them: the town beside the date, the street below, with
// no "?" for the break, whichever line end the text holds.
TEST(PdfRender, PlaceOfTwoLinesBreaksWhereTyped) {
  const auto* faces = fonts::embedded();
  const Font regular{&(*faces)[0], {}};
  const std::string date = "«03» января 2027 г.";
  for (const std::string& place : {std::string("г. Сургут\nул. Ленина, 1"), std::string("г. Сургут\r\nул. Ленина, 1"),
                                   std::string("г. Сургут\rул. Ленина, 1"), std::string("г. Сургут\u2028ул. Ленина, 1")}) {
    const Rendered r = read(doc({PlaceDate{place, date}, Paragraph{"после", Align::left, false}}));
    const auto texts = without_footer(r.pages[0]);
    ASSERT_EQ(texts.size(), 4u) << place;
    EXPECT_EQ(texts[0].text, "г. Сургут");
    EXPECT_NEAR(texts[0].x, x0, tolerance);
    EXPECT_NEAR(texts[0].y, top - 14.3 + 3.08, tolerance);
    EXPECT_EQ(texts[1].text, date);
    EXPECT_NEAR(texts[1].x + regular.width(date, 11), 552.756, tolerance);
    EXPECT_NEAR(texts[1].y, texts[0].y, tolerance);
    EXPECT_EQ(texts[2].text, "ул. Ленина, 1");
    EXPECT_NEAR(texts[2].x, x0, tolerance);
    EXPECT_NEAR(texts[2].y, top - 2 * 14.3 + 3.08, tolerance);
    // The paragraph after it starts below both lines.
    EXPECT_NEAR(texts[3].y, top - 2 * 14.3 - 12 - 14.3 + 3.08, tolerance);
  }
  // A date of two lines likewise, each right-aligned.
  const Rendered r = read(doc({PlaceDate{"г. Сургут", "«03» января\n2027 г."}}));
  const auto texts = without_footer(r.pages[0]);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].text, "«03» января");
  EXPECT_EQ(texts[2].text, "2027 г.");
  EXPECT_NEAR(texts[2].x + regular.width("2027 г.", 11), 552.756, tolerance);
}

TEST(PdfRender, AnyDocumentRenders) {
  std::string controls;
  for (char c = 0; c < 32; ++c) controls += c;
  controls += "\xFF\xFE broken \xC3";
  const Rendered r = read(doc({Approval{{controls}}, Table{{"a", "b"}, {{}, {"1", "2", "3"}}, {NAN, -0.5F}},
                               Table{{}, {}, {}}, Fields{{}}, Signatures{{}}, Picture{frame_image(0, 0), "", 1.0F},
                               PicturePair{{frame_image(0, 5000), ""}, std::nullopt}},
                              controls));
  EXPECT_GE(r.pages.size(), 1u);
  for (const auto& page : r.pages)
    for (const auto& op : page)
      for (const auto& v : op.operands)
        if (std::holds_alternative<double>(v.v)) {
          EXPECT_TRUE(std::isfinite(v.number()));
        }
  EXPECT_EQ(r.bytes.find("nan"), std::string::npos);
  EXPECT_EQ(r.bytes.find("inf"), std::string::npos);
}

}  // namespace
}  // namespace olvix::report::pdf
