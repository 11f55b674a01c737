// The DOCX writer: exact XML of its pieces and blocks, and the package around them.
#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olvix/report/docx.hpp"
#include "pdf_support.hpp"
#include "zip_read.hpp"

namespace olvix::report::docx {
namespace {

using namespace olvix::report::model;
using testing::frame_image;

const std::string rpr12 = "<w:rPr><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>";

std::string t(std::string_view text) { return "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t>"; }

TEST(Docx, EscapesMarkupButNotApostrophes) {
  EXPECT_EQ(esc("a & b < c > d \"e\" 'f'"), "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'");
  EXPECT_EQ(esc("&amp;"), "&amp;amp;");
  EXPECT_EQ(esc("Привет"), "Привет");
}

TEST(Docx, DropsWhatXmlForbids) {
  std::string all;
  for (char c = 0; c < 32; ++c) all += c;
  EXPECT_EQ(xml_text(all), "\t\n\r");
  EXPECT_EQ(xml_text("a\uFFFEb\uFFFFc\uFFFDd"), "abc\uFFFDd");
  EXPECT_EQ(xml_text("ok \xC3"), "ok \uFFFD");
  EXPECT_EQ(xml_text("😀 ёж"), "😀 ёж");
}

TEST(Docx, WritesRuns) {
  struct Case {
    std::string text;
    bool bold, muted;
    float size;
    std::string xml;
  };
  const std::vector<Case> cases = {
      {"", false, false, 12, "<w:r>" + rpr12 + t("") + "</w:r>"},
      {"a&b", true, true, 9,
       "<w:r><w:rPr><w:b/><w:color w:val=\"5C7378\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>" +
           t("a&amp;b") + "</w:r>"},
      {"one\ntwo\n", false, false, 12, "<w:r>" + rpr12 + t("one") + "<w:br/>" + t("two") + "<w:br/>" + t("") + "</w:r>"},
      {"a\r\nb\rc\u2028d\u2029e", false, false, 12,
       "<w:r>" + rpr12 + t("a") + "<w:br/>" + t("b") + "<w:br/>" + t("c") + "<w:br/>" + t("d") + "<w:br/>" + t("e") +
           "</w:r>"},
      {std::string("x\x01y\x0Bz", 5), false, false, 6.25F,
       "<w:r><w:rPr><w:sz w:val=\"13\"/><w:szCs w:val=\"13\"/></w:rPr>" + t("xyz") + "</w:r>"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.text, c.bold, c.muted, c.size), c.xml) << c.text;
  for (auto [size, half] : std::vector<std::pair<float, int>>{{6, 12}, {8, 16}, {9, 18}, {10, 20}, {12, 24}, {14, 28}})
    EXPECT_NE(run("", false, false, size).find("<w:sz w:val=\"" + std::to_string(half) + "\"/>"), std::string::npos);
}

TEST(Docx, WritesParagraphs) {
  EXPECT_EQ(para("Текст", Align::justify, false, false, 12, 0, 120),
            "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"120\"/><w:jc w:val=\"both\"/></w:pPr><w:r>" + rpr12 +
                t("Текст") + "</w:r></w:p>");
  for (auto [align, word] : std::vector<std::pair<Align, std::string>>{
           {Align::left, "left"}, {Align::center, "center"}, {Align::right, "right"}})
    EXPECT_NE(para("", align, false, false, 12, 0, 0).find("<w:jc w:val=\"" + word + "\"/>"), std::string::npos);
}

const std::string small_para =
    "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:sz "
    "w:val=\"12\"/><w:szCs w:val=\"12\"/></w:rPr>" +
    t("") + "</w:r></w:p>";

std::string table_head(std::string_view total, bool bordered) {
  std::string borders;
  for (std::string side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    borders += "<w:" + side + (bordered ? " w:val=\"single\" w:sz=\"4\" w:color=\"8C9EA3\"/>" : " w:val=\"nil\"/>");
  return "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::string(total) + "\" w:type=\"dxa\"/><w:tblBorders>" + borders +
         "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"57\" w:type=\"dxa\"/><w:right "
         "w:w=\"57\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>";
}

TEST(Docx, WritesTablesWithTheSchemaOrderOfTheirProperties) {
  const std::int64_t widths[] = {100, 250};
  const std::string rows[] = {"<w:tr/>"};
  EXPECT_EQ(table(widths, rows, true), table_head("350", true) +
                                           "<w:tblGrid><w:gridCol w:w=\"100\"/><w:gridCol w:w=\"250\"/></w:tblGrid>"
                                           "<w:tr/></w:tbl>" +
                                           small_para);
  EXPECT_EQ(table(widths, rows, false).substr(0, table_head("350", false).size()), table_head("350", false));
}

std::string expected_drawing(int n, std::string_view cx, std::string_view cy) {
  const std::string ns = std::to_string(n);
  const std::string extent = "cx=\"" + std::string(cx) + "\" cy=\"" + std::string(cy) + "\"";
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + extent +
         "/><wp:docPr id=\"" + ns + "\" name=\"Рисунок " + ns +
         "\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
         ns + "\" name=\"image" + ns + ".jpeg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" +
         ns +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " +
         extent +
         "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic></wp:inline></w:drawing></w:r>";
}

TEST(Docx, RegistersPicturesAndDrawsThemInline) {
  Media media;
  const auto image = frame_image(400, 300);
  EXPECT_EQ(media.drawing(image, 165), expected_drawing(1, "5940000", "4455000"));
  EXPECT_EQ(media.drawing(image, 78.5), expected_drawing(2, "2826000", "2119500"));
  EXPECT_EQ(media.drawing(frame_image(0, 2), 1), expected_drawing(3, "36000", "72000"));
  ASSERT_EQ(media.files.size(), 3u);
  EXPECT_EQ(media.files[0].first, "image1.jpeg");
  EXPECT_EQ(media.files[2].first, "image3.jpeg");
  EXPECT_EQ(media.files[0].second, image.bytes);
  EXPECT_EQ(media.files[1].second, image.bytes);
}

std::string body_of(Block block) {
  Media media;
  return body(Document{"", {std::move(block)}}, media);
}

std::string extent_of(const std::string& xml, std::size_t nth = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= nth; ++i) at = xml.find("<wp:extent ", at + 1);
  return xml.substr(at + 11, xml.find("/>", at) - at - 11);
}

TEST(Docx, ScalesPicturesToThePdfsHeightCaps) {
  // 165 mm wide at width_frac 1; a portrait picture cut to 150 mm height.
  EXPECT_EQ(extent_of(body_of(Picture{frame_image(400, 300), "", 1.0F})), "cx=\"5940000\" cy=\"4455000\"");
  EXPECT_EQ(extent_of(body_of(Picture{frame_image(1000, 2000), "", 1.0F})), "cx=\"2700000\" cy=\"5400000\"");
  // Pairs are 78.5 mm wide unless that makes them taller than 0.54 x 165 mm: an 8 x 120
  // picture would be 1177.5 mm tall.
  const std::string pair = body_of(PicturePair{{frame_image(400, 300), "a"}, {{frame_image(8, 120), "b"}}});
  EXPECT_EQ(extent_of(pair, 0), "cx=\"2826000\" cy=\"2119500\"");
  EXPECT_EQ(extent_of(pair, 1), "cx=\"213840\" cy=\"3207600\"");
  // No picture for a width fraction that is no positive finite number: only the caption.
  for (float frac : {std::nanf(""), 0.0F, -1.0F, INFINITY}) {
    const std::string xml = body_of(Picture{frame_image(10, 10), "Подпись", frac});
    EXPECT_EQ(xml.find("w:drawing"), std::string::npos) << frac;
    EXPECT_NE(xml.find("Подпись"), std::string::npos) << frac;
  }
}

std::string p12(std::string_view text, std::string_view ppr) {
  return "<w:p><w:pPr>" + std::string(ppr) + "</w:pPr><w:r>" + rpr12 + t(text) + "</w:r></w:p>";
}

TEST(Docx, WritesEachKindOfBlock) {
  const std::string bold12 = "<w:rPr><w:b/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>";
  const std::string empty12 = para("", Align::left, false, false, 12, 0, 0);
  struct Case {
    const char* name;
    Block block;
    std::string xml;
  };
  const std::vector<Case> cases = {
      {"approval", Approval{{"УТВЕРЖДАЮ"}},
       p12("УТВЕРЖДАЮ", "<w:spacing w:after=\"0\"/><w:ind w:left=\"5144\"/>") + empty12},
      {"approval without lines", Approval{{}}, empty12},
      {"title", Title{"АКТ", std::string("обследования")},
       para("АКТ", Align::center, true, false, 14, 240, 60) + para("обследования", Align::center, false, false, 12, 0, 240)},
      {"title without subtitle", Title{"АКТ", std::nullopt}, para("АКТ", Align::center, true, false, 14, 240, 60)},
      {"place_date", PlaceDate{"", "1 января"},
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9354\"/></w:tabs><w:spacing w:after=\"240\"/></w:pPr><w:r>" +
           rpr12 + t("г. ____________") + "</w:r><w:r><w:tab/></w:r><w:r>" + rpr12 + t("1 января") + "</w:r></w:p>"},
      {"heading", Heading{"1. Общие"},
       "<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:r>" + bold12 + t("1. Общие") +
           "</w:r></w:p>"},
      {"paragraph", Paragraph{"Текст", Align::right, true}, para("Текст", Align::right, true, false, 12, 0, 120)},
      {"note", Note{"n"}, para("n", Align::justify, false, true, 10, 0, 120)},
      {"fields", Fields{{{"Объект", "—"}}},
       table_head("9354", false) +
           "<w:tblGrid><w:gridCol w:w=\"3367\"/><w:gridCol w:w=\"5987\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW "
           "w:w=\"3367\" w:type=\"dxa\"/></w:tcPr>" +
           para("Объект", Align::left, false, true, 12, 0, 40) +
           "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"5987\" w:type=\"dxa\"/></w:tcPr>" +
           para("—", Align::left, false, false, 12, 0, 40) + "</w:tc></w:tr></w:tbl>" + small_para},
      {"empty fields", Fields{{}}, ""},
      {"empty signatures", Signatures{{}}, ""},
      {"table", Table{{"№", "Значение"}, {{"1", "2", "extra"}, {"3"}}, {0.06F, 0.94F}},
       table_head("9353", true) +
           "<w:tblGrid><w:gridCol w:w=\"561\"/><w:gridCol w:w=\"8792\"/></w:tblGrid>"
           "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"561\" w:type=\"dxa\"/><w:shd "
           "w:val=\"clear\" w:color=\"auto\" w:fill=\"E9F0F2\"/></w:tcPr>" +
           para("№", Align::left, true, false, 10, 0, 0) +
           "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"8792\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:color=\"auto\" "
           "w:fill=\"E9F0F2\"/></w:tcPr>" +
           para("Значение", Align::left, true, false, 10, 0, 0) +
           "</w:tc></w:tr><w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"561\" "
           "w:type=\"dxa\"/></w:tcPr>" +
           para("1", Align::left, false, false, 10, 0, 0) +
           "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"8792\" w:type=\"dxa\"/></w:tcPr>" +
           para("2", Align::left, false, false, 10, 0, 0) +
           "</w:tc></w:tr><w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"561\" "
           "w:type=\"dxa\"/></w:tcPr>" +
           para("3", Align::left, false, false, 10, 0, 0) + "</w:tc></w:tr></w:tbl>" + small_para},
      {"table without rows", Table{{"A"}, {}, {1.0F}}, ""},
      {"table whose rows have no cells", Table{{"A"}, {{}, {}}, {1.0F}}, ""},
      {"page_break", PageBreak{}, "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(body_of(c.block), c.xml) << c.name;
}

TEST(Docx, TableWithoutHeadersWritesNoHeaderRow) {
  const std::string xml = body_of(Table{{}, {{"1"}}, {1.0F}});
  EXPECT_EQ(xml.find("tblHeader"), std::string::npos);
  EXPECT_NE(xml.find("cantSplit"), std::string::npos);
  // Bad widths become 0 twips instead of undefined numbers.
  const std::string bad = body_of(Table{{"a", "b"}, {{"1", "2"}}, {NAN, -0.5F}});
  EXPECT_NE(bad.find("<w:gridCol w:w=\"0\"/><w:gridCol w:w=\"0\"/>"), std::string::npos);
}

TEST(Docx, WritesSignatureAndPairTables) {
  const std::string sig = body_of(Signatures{{{"Исполнитель", ""}}});
  EXPECT_NE(sig.find("<w:gridCol w:w=\"4209\"/><w:gridCol w:w=\"2525\"/><w:gridCol w:w=\"2620\"/>"), std::string::npos);
  EXPECT_NE(sig.find(para("Исполнитель", Align::left, false, false, 12, 360, 0)), std::string::npos);
  EXPECT_NE(sig.find(para("________________", Align::center, false, false, 12, 360, 0) +
                     para("подпись", Align::center, false, true, 8, 0, 0)),
            std::string::npos);
  EXPECT_NE(sig.find(para("____________________", Align::left, false, false, 12, 360, 0)), std::string::npos);

  Media media;
  const std::string pair = body(Document{"", {PicturePair{{frame_image(4, 3), "Левое"}, std::nullopt}}}, media);
  EXPECT_EQ(media.files.size(), 1u);
  EXPECT_NE(pair.find("<w:tr><w:tc><w:tcPr><w:tcW w:w=\"4677\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:spacing "
                      "w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"),
            std::string::npos);
  EXPECT_NE(pair.find(para("Левое", Align::center, false, true, 9, 0, 0) +
                      "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"4677\" w:type=\"dxa\"/></w:tcPr>" +
                      para("", Align::left, false, false, 10, 0, 0) + "</w:tc></w:tr>"),
            std::string::npos);
  const std::string picture = body_of(Picture{frame_image(4, 3), "Рис", 0.5F});
  EXPECT_TRUE(picture.starts_with(
            "<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"120\" w:after=\"60\"/><w:jc w:val=\"center\"/></w:pPr>"
            "<w:r><w:drawing>"));
  EXPECT_NE(picture.find("</w:drawing></w:r></w:p>" + para("Рис", Align::center, false, true, 10, 0, 200)),
            std::string::npos);
}

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
const char* const main_ns =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";

std::vector<testing::ZipEntry> package(const Document& d) {
  auto bytes = render(d);
  EXPECT_TRUE(bytes.has_value());
  return testing::read_zip(*bytes);
}

TEST(Docx, EmptyDocumentIsTheFixedPartsAroundTheSectionProperties) {
  const auto entries = package(Document{"Акт & <№>", {}});
  const std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
                                          "word/footer1.xml", "word/_rels/document.xml.rels", "docProps/core.xml"};
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].method, 8);
    EXPECT_EQ(entries[i].date, 0x0021);
    EXPECT_EQ(entries[i].time, 0);
    EXPECT_TRUE(entries[i].data.starts_with(declaration)) << names[i];
  }
  EXPECT_EQ(entries[2].data,
            std::string(declaration) + "<w:document" + main_ns +
                "><w:body><w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" "
                "w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
                "w:header=\"709\" w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
  const std::string number = "<w:fldSimple w:instr=\" PAGE \"><w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:t>1</w:t></w:r></w:fldSimple>";
  EXPECT_EQ(entries[4].data, std::string(declaration) + "<w:ftr" + main_ns + "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
                                 run("Страница ", false, true, 8) + number + run(" из ", false, true, 8) +
                                 "<w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:t>1</w:t>"
                                 "</w:r></w:fldSimple></w:p></w:ftr>");
  EXPECT_EQ(entries[5].data,
            std::string(declaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                "Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/><Relationship Id=\"rIdFooter\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                "Target=\"footer1.xml\"/></Relationships>");
  EXPECT_EQ(entries[6].data,
            std::string(declaration) +
                "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Акт &amp; &lt;№&gt;</dc:title><dc:creator>"
                "Corvanti Olvix</dc:creator></cp:coreProperties>");
  EXPECT_EQ(entries[0].data,
            std::string(declaration) +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                "Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
                "Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"jpeg\" "
                "ContentType=\"image/jpeg\"/><Override PartName=\"/word/document.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "<Override PartName=\"/word/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/><Override "
                "PartName=\"/word/footer1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/><Override "
                "PartName=\"/docProps/core.xml\" "
                "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>");
  EXPECT_EQ(entries[1].data,
            std::string(declaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"word/document.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
                "Target=\"docProps/core.xml\"/></Relationships>");
  EXPECT_EQ(entries[3].data,
            std::string(declaration) +
                "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
                "<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                "w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
                "<w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" "
                "w:line=\"264\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults><w:style "
                "w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style><w:style "
                "w:type=\"table\" w:default=\"1\" w:styleId=\"a1\"><w:name w:val=\"Normal Table\"/><w:tblPr>"
                "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom "
                "w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
                "</w:styles>");
}

TEST(Docx, StoresEachRegisteredPictureAndRelatesIt) {
  const auto image = frame_image(40, 30);
  const Document d{"t", {Picture{image, "a", 1.0F}, PicturePair{{image, "b"}, {{frame_image(3, 4, 1), "c"}}}}};
  const auto entries = package(d);
  ASSERT_EQ(entries.size(), 10u);
  const std::string jpeg(image.bytes->begin(), image.bytes->end());
  for (std::size_t i = 7; i < 10; ++i) {
    EXPECT_EQ(entries[i].name, "word/media/image" + std::to_string(i - 6) + ".jpeg");
    EXPECT_EQ(entries[i].method, 0);
    EXPECT_EQ(entries[i].date, 0x0021);
  }
  EXPECT_EQ(entries[7].data, jpeg);
  EXPECT_EQ(entries[8].data, jpeg);
  const std::string& rels = entries[5].data;
  for (int n = 1; n <= 3; ++n)
    EXPECT_NE(rels.find("<Relationship Id=\"rIdImg" + std::to_string(n) +
                        "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                        "Target=\"media/image" +
                        std::to_string(n) + ".jpeg\"/>"),
              std::string::npos);
  auto again = render(d);
  EXPECT_EQ(again, render(d));
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr) {
    std::locale::global(std::locale("ru_RU.UTF-8"));
    const auto localised = render(d);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(localised, again);
  }
}

TEST(Docx, TextsXmlCannotCarryAreDropped) {
  const auto entries = package(Document{std::string("A\x01\x1F\xEF\xBF\xBE", 6) + "кт", {Paragraph{std::string("a\0b", 3), Align::left, false}}});
  EXPECT_NE(entries[6].data.find("<dc:title>Aкт</dc:title>"), std::string::npos);
  EXPECT_NE(entries[2].data.find(t("ab")), std::string::npos);
}

}  // namespace
}  // namespace olvix::report::docx
