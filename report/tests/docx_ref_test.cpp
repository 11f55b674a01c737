// The rendered DOCX checked by outside readers: xmllint on every XML part, LibreOffice's
// conversion to PDF, and python-docx under Debian's own python3. Each test is skipped when
// its tool is not installed.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "act_sample.hpp"
#include "olvix/report/docx.hpp"
#include "pdf_support.hpp"
#include "support/temp_dir.hpp"
#include "tools.hpp"
#include "zip_read.hpp"

namespace olvix::report::docx {
namespace {

using namespace olvix::report::testing;

class DocxRef : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto pictures = std::vector<model::Image>{data_image("colour.jpg", 32, 24), data_image("grey.jpg", 16, 16),
                                                    data_image("cmyk.jpg", 32, 24)};
    auto document = sample_act(pictures);
    document.blocks.push_back(model::Fields{{}});
    document.blocks.push_back(model::Table{{"Пусто"}, {}, {1.0F}});
    auto bytes = render(document);
    ASSERT_TRUE(bytes.has_value());
    bytes_ = *bytes;
    file_ = dir_ / "act.docx";
    olvix::testing::write_file(file_, bytes_);
  }
  std::string q(const std::filesystem::path& p) const { return "'" + p.string() + "'"; }

  olvix::testing::TempDir dir_;
  std::filesystem::path file_;
  std::string bytes_;
};

TEST_F(DocxRef, XmllintAcceptsEveryXmlPart) {
  if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  std::size_t parts = 0;
  for (const auto& entry : read_zip(bytes_)) {
    if (entry.name.ends_with(".jpeg")) continue;
    const auto path = dir_ / ("part" + std::to_string(parts++) + ".xml");
    olvix::testing::write_file(path, entry.data);
    const auto [out, status] = run_tool("xmllint --noout " + q(path));
    EXPECT_EQ(status, 0) << entry.name << "\n" << out;
  }
  EXPECT_EQ(parts, 7u);
}

TEST_F(DocxRef, LibreOfficeConvertsItToPdfWithItsText) {
  const std::string office = have("soffice") ? "soffice" : (have("libreoffice") ? "libreoffice" : "");
  if (office.empty()) GTEST_SKIP() << "LibreOffice is not installed";
  if (!have("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const auto profile = dir_ / "profile";
  const auto [out, status] = run_tool("timeout 180 " + office + " -env:UserInstallation=file://" + profile.string() +
                                      " --headless --convert-to pdf --outdir " + q(dir_.path()) + " " + q(file_));
  ASSERT_EQ(status, 0) << out;
  const auto pdf = dir_ / "act.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf)) << out;
  const auto [text, text_status] = run_tool("pdftotext -enc UTF-8 " + q(pdf) + " -");
  ASSERT_EQ(text_status, 0) << text;
  for (const std::string& needle : std::vector<std::string>{"1. Общие сведения", "4. Результаты", "5. Заключение",
                                                            "Страница 1 из", "Газопровод-отвод", "подпись"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
}

TEST_F(DocxRef, PythonDocxOpensItWithTheExpectedTablesAndPictures) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  if (run_tool("/usr/bin/python3 -c 'import docx'").second != 0) GTEST_SKIP() << "python3-docx is not installed";
  const auto script = dir_ / "check.py";
  olvix::testing::write_file(script, R"(import sys, docx
d = docx.Document(sys.argv[1])
print("tables", len(d.tables))
for t in d.tables:
    print("table", len(t.rows), len(t.columns))
for s in d.inline_shapes:
    print("shape", s.width, s.height)
print("title", d.core_properties.title)
print("heading", [p.text for p in d.paragraphs if p.text.startswith("4.")][0])
)");
  const auto [out, status] = run_tool("/usr/bin/python3 " + q(script) + " " + q(file_));
  ASSERT_EQ(status, 0) << out;
  // fields, data table (header + 60 rows), two pairs (one row, two cells), signatures; the
  // empty fields and the table without rows are left out.
  EXPECT_NE(out.find("tables 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("table 4 2\ntable 61 6\ntable 1 2\ntable 1 2\ntable 2 3\n"), std::string::npos) << out;
  // The map at 165 mm (32 x 24), a pair at 78.5 mm, the lone picture of the last pair.
  EXPECT_NE(out.find("shape 5940000 4455000\nshape 2826000 2119500\nshape 2826000 2826000\nshape 2826000 2119500\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("title Акт № 12/2026\n"), std::string::npos) << out;
  EXPECT_NE(out.find("heading 4. Результаты\n"), std::string::npos) << out;
}

// python-docx reads a w:br as a line feed: each typed line comes back whole, split where the
// user broke it, and no carriage return or separator is left in the text.
TEST(DocxRefLines, PythonDocxReadsTheLineBreaks) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  if (run_tool("/usr/bin/python3 -c 'import docx'").second != 0) GTEST_SKIP() << "python3-docx is not installed";
  olvix::testing::TempDir dir;
  auto bytes = render(act_with_line_breaks());
  ASSERT_TRUE(bytes.has_value());
  const auto file = dir / "lines.docx";
  olvix::testing::write_file(file, *bytes);
  const auto script = dir / "check.py";
  olvix::testing::write_file(script, R"(import sys, docx
d = docx.Document(sys.argv[1])
texts = [p.text for p in d.paragraphs]
for t in d.tables:
    for row in t.rows:
        for cell in row.cells:
            texts.append(cell.text)
for t in texts:
    print(repr(t))
)");
  const auto [out, status] = run_tool("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'");
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("'г. Сургут\\nул. Ленина, 1\\t«03» января 2027 г.'"), std::string::npos) << out;
  EXPECT_NE(out.find("'г. Сургут\\nул. Ленина, 1'"), std::string::npos) << out;  // the field's value
  EXPECT_NE(out.find("'первая\\nвторая\\nтретья\\nчетвёртая'"), std::string::npos) << out;
  EXPECT_NE(out.find("'Иванов И. И.\\nинженер'"), std::string::npos) << out;
  EXPECT_EQ(out.find("\\r"), std::string::npos) << out;
  EXPECT_EQ(out.find("\\u2028"), std::string::npos) << out;
}

}  // namespace
}  // namespace olvix::report::docx
