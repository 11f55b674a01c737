// The page writer: measuring, encoding, line breaking, paragraphs, rules, pictures, tables.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_support.hpp"

namespace olvix::report::pdf {
namespace {

using testing::new_writer;
using testing::only;
using testing::parse_content;
using testing::shown;

constexpr double tolerance = 1e-3;

TEST(PdfWriter, MeasuresIntegerAdvancesScaledOnce) {
  Writer w = new_writer();
  const Font& f = w.fonts[0];
  EXPECT_EQ(f.width("", 11), 0.0F);
  const float a = f.width("A", 1000);
  EXPECT_EQ(a, std::floor(a));  // 1000 units per em: the advance itself
  EXPECT_EQ(f.width("AAAA", 1000), 4 * a);
  // A missing character measures as "?"; a no-break space as the face's own glyph.
  EXPECT_EQ(f.width("\U0001F600", 10), f.width("?", 10));
  EXPECT_GT(f.width("\u00A0", 10), 0.0F);
  EXPECT_GT(w.fonts[1].width("Результаты", 11), f.width("Результаты", 11));
}

TEST(PdfWriter, EncodesGlyphIdsAndRecordsFirstCharacters) {
  Writer w = new_writer();
  Font& f = w.fonts[0];
  const std::string codes = f.encode("A\u00A0A");
  ASSERT_EQ(codes.size(), 6u);
  EXPECT_EQ(codes.substr(0, 2), codes.substr(4, 2));
  const auto glyph_a = static_cast<std::uint16_t>((static_cast<unsigned char>(codes[0]) << 8) |
                                                  static_cast<unsigned char>(codes[1]));
  EXPECT_EQ(f.used.at(glyph_a), U'A');
  EXPECT_EQ(f.used.size(), 2u);
}

// The substitute "?" is recorded as "?" itself, so a real "?" after an emoji extracts as "?".
TEST(PdfWriter, SubstituteGlyphMapsToQuestionMark) {
  Writer w = new_writer();
  Font& f = w.fonts[0];
  const std::string emoji = f.encode("\U0001F600\t\r");
  const std::string question = f.encode("?");
  EXPECT_EQ(emoji, question + question + question);
  ASSERT_EQ(f.used.size(), 1u);
  EXPECT_EQ(f.used.begin()->second, U'?');
}

struct WrapCase {
  const char* name;
  std::string text;
  float max_width;  // in widths of "M" at size 10
  std::vector<std::string> lines;
};

TEST(PdfWriter, WrapsGreedilyAtSpaces) {
  Writer w = new_writer();
  const Font& f = w.fonts[0];
  const auto width_of = [&](std::string_view s) { return f.width(s, 10); };
  const std::vector<WrapCase> cases = {
      {"empty text is one empty line", "", 100, {""}},
      {"two newlines give an empty middle line", "alpha\n\nbeta", 100, {"alpha", "", "beta"}},
      {"fitting words stay on one line", "alpha beta", 100, {"alpha beta"}},
      {"two spaces stay when they fit", "alpha  beta", width_of("alpha  beta"), {"alpha  beta"}},
      {"the empty word is appended before the break", "alpha  beta", width_of("alpha  be"), {"alpha ", "beta"}},
      {"break at the last fitting space", "one two three", width_of("one two thr"), {"one two", "three"}},
      {"exact fit stays", "one two", width_of("one two"), {"one two"}},
      {"a too-wide word breaks by characters, the tail stays open", "abcdefgh ij", width_of("abcde"),
       {"abcde", "fgh ij"}},
      {"a lone too-wide character stands alone", "WW", width_of("W") * 0.5F, {"W", "W"}},
      {"a no-break space binds its words", "a\u00A0b c", width_of("a\u00A0b"), {"a\u00A0b", "c"}},
      {"trailing spaces stay", "ab ", 100, {"ab "}},
      // Every usual line end breaks the line; none is drawn.
      {"CR LF is one break", "alpha\r\nbeta", 100, {"alpha", "beta"}},
      {"a lone CR breaks", "alpha\rbeta", 100, {"alpha", "beta"}},
      {"LF CR is two breaks", "alpha\n\rbeta", 100, {"alpha", "", "beta"}},
      {"U+2028 breaks", "alpha\u2028beta", 100, {"alpha", "beta"}},
      {"U+2029 breaks", "alpha\u2029beta", 100, {"alpha", "beta"}},
      {"a break at the end leaves an empty line", "alpha\r\n", 100, {"alpha", ""}},
      {"other characters of E2 80 stay", "a\u2026b\u2027c", 100, {"a\u2026b\u2027c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(w.wrap(c.text, 0, 10, c.max_width), c.lines) << c.name;
}

// The running sums give exactly the width that measuring each line anew gives.
TEST(PdfWriter, WrappedLinesFitTheirWidthExactly) {
  Writer w = new_writer();
  const std::string text =
      "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
      "Выявленный очаг является указанием для проверки на месте.";
  for (float max_width : {40.0F, 97.3F, 150.0F, 467.71658F}) {
    for (const auto& line : w.wrap(text, 0, 11, max_width)) {
      if (text::code_points(line) > 1) {
        EXPECT_LE(w.fonts[0].width(line, 11), max_width) << line;
      }
    }
  }
}

// Greedy breaking exactly as written, measuring every candidate line from its start.
std::vector<std::string> reference_wrap(const Font& font, std::string_view text, float size, float max_width) {
  std::vector<std::string> lines;
  std::size_t piece_start = 0;
  while (true) {
    const std::size_t piece_end = std::min(text.find('\n', piece_start), text.size());
    const std::string_view piece = text.substr(piece_start, piece_end - piece_start);
    std::string line;
    std::size_t word_start = 0;
    while (true) {
      const std::size_t word_end = std::min(piece.find(' ', word_start), piece.size());
      const std::string word(piece.substr(word_start, word_end - word_start));
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (font.width(candidate, size) <= max_width) {
        line = candidate;
      } else {
        if (!line.empty()) {
          lines.push_back(line);
          line.clear();
        }
        if (font.width(word, size) <= max_width) {
          line = word;
        } else {
          for (std::size_t pos = 0; pos < word.size();) {
            const std::size_t start = pos;
            text::next_code_point(word, pos);
            const std::string c = word.substr(start, pos - start);
            if (font.width(line + c, size) > max_width && !line.empty()) {
              lines.push_back(line);
              line = c;
            } else {
              line += c;
            }
          }
        }
      }
      if (word_end == piece.size()) break;
      word_start = word_end + 1;
    }
    lines.push_back(line);
    if (piece_end == text.size()) break;
    piece_start = piece_end + 1;
  }
  return lines;
}

TEST(PdfWriter, RunningSumsBreakExactlyLikeMeasuringEachLine) {
  Writer w = new_writer();
  const std::vector<std::string> texts = {
      "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора.",
      "a  b   c    d\n\nЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ end",
      "1\u00A0250,5 ppm·m 😀 ? — «кавычки» WWWWWWWWWWWWWWWWWW iiiiiiiiiiiiiiiiiiiiiii",
      " leading and trailing ",
  };
  for (int font = 0; font < 2; ++font)
    for (const auto& text : texts)
      for (float size : {7.0F, 9.0F, 11.0F, 14.0F})
        for (float max_width = 3; max_width < 500; max_width *= 1.37F)
          ASSERT_EQ(w.wrap(text, font, size, max_width), reference_wrap(w.fonts[font], text, size, max_width))
              << text << " at " << size << " in " << max_width;
}

TEST(PdfWriter, DrawsTextWithItsOperatorsInOrder) {
  Writer w = new_writer();
  w.text("Ab", 1, text_colour, 10.5F, 700, 12);
  const auto ops = parse_content(w.pages[0].content);
  ASSERT_EQ(ops.size(), 6u);
  const std::vector<std::string> names = {"rg", "BT", "Tf", "Tm", "Tj", "ET"};
  for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].op, names[i]);
  EXPECT_NEAR(ops[0].num(0), 0.11, 1e-6);
  EXPECT_EQ(ops[2].operands[0].name(), "F2");
  EXPECT_EQ(ops[2].num(1), 12);
  const std::vector<double> matrix = {1, 0, 0, 1, 10.5, 700};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ops[3].num(i), matrix[i], 1e-6);
  EXPECT_EQ(shown(w.pages[0])[0].text, "Ab");
  EXPECT_EQ(w.y, top);  // text does not move the cursor
}

TEST(PdfWriter, JustifiesEveryLineButTheLast) {
  Writer w = new_writer();
  const std::string text = "один два три четыре пять шесть семь восемь девять десять";
  const float width = 150;
  const auto lines = w.wrap(text, 0, 11, width);
  ASSERT_GE(lines.size(), 2u);
  w.paragraph(text, 0, Align::justify, text_colour, 11, x0, width);
  const auto texts = shown(w.pages[0]);
  // Words of every spread line are drawn one by one; the last word ends at x + width.
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    std::vector<std::string> words;
    for (std::size_t s = 0; s <= lines[i].size();) {
      const std::size_t e = std::min(lines[i].find(' ', s), lines[i].size());
      if (e > s) words.push_back(lines[i].substr(s, e - s));
      s = e + 1;
    }
    if (last || words.size() < 2) {
      EXPECT_EQ(texts[at].text, lines[i]);
      EXPECT_NEAR(texts[at].x, x0, tolerance);
      ++at;
      continue;
    }
    EXPECT_NEAR(texts[at].x, x0, tolerance);
    const auto& end_word = texts[at + words.size() - 1];
    EXPECT_EQ(end_word.text, words.back());
    EXPECT_NEAR(end_word.x + w.fonts[0].width(end_word.text, 11), x0 + width, 1e-3);
    at += words.size();
  }
  EXPECT_EQ(at, texts.size());
}

TEST(PdfWriter, AlignsAndSpacesParagraphLines) {
  Writer w = new_writer();
  const float width = 200;
  const float line_width = w.fonts[0].width("центр", 10);
  w.paragraph("центр", 0, Align::center, text_colour, 10, 100, width);
  w.paragraph("право", 0, Align::right, text_colour, 10, 100, width);
  const auto texts = shown(w.pages[0]);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0].x, 100 + (width - line_width) * 0.5, tolerance);
  EXPECT_NEAR(texts[0].y, top - 13 + 2.8, tolerance);
  EXPECT_NEAR(texts[1].x, 300 - w.fonts[0].width("право", 10), tolerance);
  EXPECT_NEAR(w.y, top - 26, tolerance);
  // An empty text still takes one line.
  w.paragraph("", 0, Align::left, text_colour, 10, 100, width);
  EXPECT_NEAR(w.y, top - 39, tolerance);
}

TEST(PdfWriter, EnsureRoomKeepsAnExactFit) {
  Writer w = new_writer();
  w.text("x", 0, text_colour, 0, 0, 10);
  w.y = bottom + 20;
  w.ensure_room(20);
  EXPECT_EQ(w.pages.size(), 1u);
  w.ensure_room(20.001F);
  EXPECT_EQ(w.pages.size(), 2u);
  EXPECT_EQ(w.y, top);
  // A page that holds nothing yet is not left blank for something taller than any page.
  w.ensure_room(1000);
  EXPECT_EQ(w.pages.size(), 2u);
}

TEST(PdfWriter, ParagraphMovesALineThatWouldEndBelowTheLimit) {
  Writer w = new_writer();
  w.text("x", 0, text_colour, 0, 0, 10);
  w.y = bottom + 13;  // exactly one line of size 10
  w.paragraph("one two", 0, Align::left, text_colour, 10, x0, column);
  EXPECT_EQ(w.pages.size(), 1u);
  w.paragraph("three", 0, Align::left, text_colour, 10, x0, column);
  EXPECT_EQ(w.pages.size(), 2u);
  EXPECT_EQ(shown(w.pages[1])[0].text, "three");
}

TEST(PdfWriter, DrawsRulesAndPictures) {
  Writer w = new_writer();
  w.rule(1, 2, 3, 4, 0.5F);
  const auto image = testing::frame_image(200, 100);
  w.image(image, 10, 500, 100);
  w.image(image, 10, 300, 50);
  const auto ops = parse_content(w.pages[0].content);
  const std::vector<std::string> names = {"RG", "w", "m", "l", "S", "q", "cm", "Do", "Q", "q", "cm", "Do", "Q"};
  ASSERT_EQ(ops.size(), names.size());
  for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(ops[i].op, names[i]);
  const std::vector<double> cm = {100, 0, 0, 50, 10, 450};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(ops[6].num(i), cm[i], 1e-6);
  EXPECT_EQ(ops[7].operands[0].name(), "Im0");
  EXPECT_EQ(ops[11].operands[0].name(), "Im1");
  ASSERT_EQ(w.images.size(), 2u);
  EXPECT_EQ(w.images[0].bytes, w.images[1].bytes);  // shared, not copied
  EXPECT_EQ(w.pages[0].images, (std::vector<std::pair<std::string, std::size_t>>{{"Im0", 0}, {"Im1", 1}}));
  // A picture 0 pixels wide is scaled as if it were 1 pixel wide.
  w.image(testing::frame_image(0, 3), 0, 100, 10);
  EXPECT_NEAR(only(parse_content(w.pages[0].content), "cm").back().num(3), 30, 1e-6);
}

// The rows of a table drawn on a page: the baseline of each shown cell text.
std::vector<std::string> cell_texts(const Page& page) {
  std::vector<std::string> out;
  for (const auto& s : shown(page)) out.push_back(s.text);
  return out;
}

TEST(PdfWriter, DrawsARuledTableWithAFilledHeader) {
  Writer w = new_writer();
  w.table({"A", "B"}, {{"1", "2"}, {"3"}, {"4", "5", "6"}}, {0.25F, 0.75F});
  const auto ops = parse_content(w.pages[0].content);
  const auto fills = only(ops, "re");
  ASSERT_EQ(fills.size(), 1u);
  const std::vector<double> rect = {x0, top - 17.7, column, 17.7};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(fills[0].num(i), rect[i], tolerance);
  EXPECT_EQ(cell_texts(w.pages[0]), (std::vector<std::string>{"A", "B", "1", "2", "3", "4", "5"}));
  const auto texts = shown(w.pages[0]);
  EXPECT_NEAR(texts[0].y, top - 12, tolerance);
  EXPECT_NEAR(texts[1].x, x0 + 0.25 * column + 3, tolerance);
  EXPECT_EQ(texts[0].font, "F2");
  EXPECT_EQ(texts[2].font, "F1");
  // Each row: top, bottom, one line per column and the right edge.
  EXPECT_EQ(only(ops, "S").size(), 4u * 5u);
  EXPECT_NEAR(w.y, top - 4 * 17.7, tolerance);
}

TEST(PdfWriter, TableWithoutCellsOrWidthsIsOneLineHigh) {
  Writer w = new_writer();
  w.table({}, {{}}, {});
  EXPECT_NEAR(w.y, top - 2 * 17.7, tolerance);
}

TEST(PdfWriter, TableBreaksBetweenRowsWithTheHeaderRepeated) {
  Writer w = new_writer();
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 60; ++i) rows.push_back({"строка " + std::to_string(i)});
  w.table({"Заголовок"}, rows, {1.0F});
  ASSERT_EQ(w.pages.size(), 2u);
  const auto first = cell_texts(w.pages[0]);
  const auto second = cell_texts(w.pages[1]);
  EXPECT_EQ(first.front(), "Заголовок");
  EXPECT_EQ(second.front(), "Заголовок");
  EXPECT_EQ(first.size() - 1 + second.size() - 1, 60u);
  // Every row on the first page ends at or above the bottom limit; the next one would not.
  const float rows_fitting = std::floor((top - bottom - 17.7F) / 17.7F);
  EXPECT_EQ(first.size() - 1, static_cast<std::size_t>(rows_fitting));
}

TEST(PdfWriter, TableHeaderAndFirstRowMoveToANewPageTogether) {
  Writer w = new_writer();
  w.text("x", 0, text_colour, 0, 0, 10);
  w.y = bottom + 30;  // room for the header (17.7) but not for the first row too
  w.table({"H"}, {{"r"}}, {1.0F});
  ASSERT_EQ(w.pages.size(), 2u);
  EXPECT_EQ(cell_texts(w.pages[1]), (std::vector<std::string>{"H", "r"}));
}

// A first data row taller than a page: no blank page and no page with only the header.
TEST(PdfWriter, RowTallerThanAPageLeavesNoBlankOrHeaderOnlyPage) {
  std::string tall;
  for (int i = 0; i < 70; ++i) tall += "строка\n";
  for (const bool fresh : {true, false}) {
    Writer w = new_writer();
    if (!fresh) {
      w.paragraph("до таблицы", 0, Align::left, text_colour, 11, x0, column);
    }
    w.table({"H"}, {{tall}, {"next"}}, {1.0F});
    const std::size_t expected_pages = fresh ? 2 : 3;
    ASSERT_EQ(w.pages.size(), expected_pages) << fresh;
    for (const auto& page : w.pages) {
      const auto texts = cell_texts(page);
      ASSERT_FALSE(texts.empty());
      if (texts.front() == "H") {
        EXPECT_GT(texts.size(), 1u) << "a page holds only the header";
      }
    }
    const auto& tall_page = w.pages[fresh ? 0 : 1];
    EXPECT_EQ(cell_texts(tall_page).size(), 1u + 71u);
    EXPECT_EQ(cell_texts(w.pages.back()), (std::vector<std::string>{"H", "next"}));
  }
}

}  // namespace
}  // namespace olvix::report::pdf
