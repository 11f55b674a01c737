// The rendered PDF checked by outside readers: qpdf, pdffonts, pdftotext and pdftoppm. Each
// test is skipped when its tool is not installed.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "act_sample.hpp"
#include "pdf_support.hpp"
#include "support/temp_dir.hpp"
#include "tools.hpp"

namespace olvix::report::pdf {
namespace {

using namespace olvix::report::testing;

class PdfRef : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto pictures = std::vector<model::Image>{data_image("colour.jpg", 32, 24), data_image("grey.jpg", 16, 16),
                                                    data_image("cmyk.jpg", 32, 24)};
    auto bytes = render(sample_act(pictures));
    ASSERT_TRUE(bytes.has_value());
    file_ = dir_ / "act.pdf";
    olvix::testing::write_file(file_, *bytes);
    pages_ = read_pages();
  }
  std::size_t read_pages() {
    auto file = parse_pdf(olvix::testing::read_file(file_));
    return static_cast<std::size_t>(file.object(2).value["Count"].number());
  }
  std::string quoted() const { return "'" + file_.string() + "'"; }

  olvix::testing::TempDir dir_;
  std::filesystem::path file_;
  std::size_t pages_ = 0;
};

TEST_F(PdfRef, QpdfFindsNoFault) {
  if (!have("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto [out, status] = run_tool("qpdf --check " + quoted());
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

TEST_F(PdfRef, PdffontsListsOnlyBothEmbeddedFaces) {
  if (!have("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
  const auto [out, status] = run_tool("pdffonts " + quoted());
  ASSERT_EQ(status, 0) << out;
  // name type encoding emb sub uni object ID
  const std::vector<std::string> expected = {
      "PTSans-Regular                       CID TrueType      Identity-H       yes no  yes      4  0",
      "PTSans-Bold                          CID TrueType      Identity-H       yes no  yes      9  0",
  };
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_GE(lines.size(), 4u) << out;
  EXPECT_EQ(lines[2], expected[0]) << out;
  EXPECT_EQ(lines[3], expected[1]) << out;
  EXPECT_TRUE(lines.size() == 4 || lines[4].empty()) << out;
}

TEST_F(PdfRef, PdftotextExtractsTheRussianText) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const auto [out, status] = run_tool("pdftotext -enc UTF-8 " + quoted() + " -");
  ASSERT_EQ(status, 0) << out;
  for (const std::string& needle : std::vector<std::string>{"4. Результаты", "Страница 1 из " + std::to_string(pages_),
                                   "Страница " + std::to_string(pages_) + " из " + std::to_string(pages_),
                                   "Эмодзи ??", "вопрос после эмодзи ? остаётся", "Газопровод-отвод", "ppm·m"})
    EXPECT_NE(out.find(needle), std::string::npos) << needle << "\n" << out;
}

TEST_F(PdfRef, PdftoppmRendersEveryPage) {
  if (!have("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const auto [out, status] = run_tool("pdftoppm -r 40 -png " + quoted() + " '" + (dir_ / "page").string() + "'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  std::size_t pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.path().extension() == ".png" && std::filesystem::file_size(entry.path()) > 0) ++pngs;
  EXPECT_EQ(pngs, pages_);
  EXPECT_GE(pages_, 4u);
}

// Every line end of the act's texts breaks the line in the drawn page: pdftotext reads each
// piece on a line of its own and finds no "?" in place of a break.
TEST(PdfRefLines, PdftotextReadsEachTypedLineOnItsOwn) {
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  olvix::testing::TempDir dir;
  auto bytes = render(act_with_line_breaks());
  ASSERT_TRUE(bytes.has_value());
  const auto file = dir / "lines.pdf";
  olvix::testing::write_file(file, *bytes);
  const auto [out, status] = run_tool("pdftotext -layout -enc UTF-8 '" + file.string() + "' -");
  ASSERT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = std::min(out.find('\n', start), out.size());
    std::string line = out.substr(start, end - start);
    const auto first = line.find_first_not_of(' ');
    const auto last = line.find_last_not_of(' ');
    if (first != std::string::npos) lines.push_back(line.substr(first, last - first + 1));
    start = end + 1;
  }
  const auto starts_a_line = [&](std::string_view text) {
    for (const auto& line : lines)
      if (line.starts_with(text)) return true;
    return false;
  };
  // The town shares its line with the date (-layout keeps them apart by spaces).
  EXPECT_TRUE(starts_a_line("г. Сургут ")) << out;
  EXPECT_NE(out.find("«03» января 2027 г."), std::string::npos) << out;
  EXPECT_TRUE(starts_a_line("ул. Ленина, 1")) << out;
  for (const char* piece : {"первая", "вторая", "третья", "четвёртая"}) EXPECT_TRUE(starts_a_line(piece)) << piece << "\n" << out;
  EXPECT_NE(out.find("Иванов И. И."), std::string::npos) << out;
  EXPECT_EQ(out.find('?'), std::string::npos) << out;
}

}  // namespace
}  // namespace olvix::report::pdf
