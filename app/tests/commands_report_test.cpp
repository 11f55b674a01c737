// The act's commands over a real store: the preview's map stand-in, the map snapshot's strict
// decoding, the written file (replaced only once the new one is whole) and the real PDF.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "olvix/app/commands/base64.hpp"
#include "olvix/app/commands/report.hpp"
#include "olvix/report/jpeg.hpp"
#include "olvix/report/model.hpp"
#include "olvix/report/options.hpp"
#include "support/commands_support.hpp"

namespace olvix::app::commands::report {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::parsed;
using testing::json_string;
using testing::read_file;
using testing::write_file;

// A real 48 × 27 baseline JPEG (a gradient), small enough to live here.
const std::string map_jpeg(
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43"
    "\x00\x0D\x09\x0A\x0B\x0A\x08\x0D\x0B\x0A\x0B\x0E\x0E\x0D\x0F\x13\x20\x15\x13\x12\x12\x13\x27\x1C"
    "\x1E\x17\x20\x2E\x29\x31\x30\x2E\x29\x2D\x2C\x33\x3A\x4A\x3E\x33\x36\x46\x37\x2C\x2D\x40\x57\x41"
    "\x46\x4C\x4E\x52\x53\x52\x32\x3E\x5A\x61\x5A\x50\x60\x4A\x51\x52\x4F\xFF\xDB\x00\x43\x01\x0E\x0E"
    "\x0E\x13\x11\x13\x26\x15\x15\x26\x4F\x35\x2D\x35\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F"
    "\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F"
    "\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\x4F\xFF\xC0\x00\x11\x08\x00\x1B\x00\x30\x03"
    "\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xC4\x00\x17\x00\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x05\x04\x03\xFF\xC4\x00\x19\x10\x00\x03\x00\x03\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x13\x61\x01\x12\x51\xFF\xC4\x00\x17\x01\x01\x01\x01\x01\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x02\x03\xFF\xC4\x00\x18\x11\x01\x00\x03\x01\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x11\x13\x12\xFF\xDA\x00\x0C\x03\x01\x00\x02"
    "\x11\x03\x11\x00\x3F\x00\xE8\x88\x11\x0A\x88\x81\x10\xC7\x28\xB8\xA5\xA2\x04\x42\xA2\x20\x44\x1C"
    "\x98\xA5\xA2\x04\x42\xA2\x20\x44\x1C\x98\xA9\xA2\x04\x43\x7E\xB8\xE0\xD7\x1C\x3B\x52\xAE\x50\xC0"
    "\x88\x11\x0D\xFA\xE3\x83\x5C\x70\x51\x94\x30\x22\x04\x43\x7E\xB8\xE0\xD7\x1C\x14\x65\x0F\xFF\xD9"
    , 360);

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t pos = 0;
  for (; pos + 3 <= bytes.size(); pos += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[pos]) << 16 | static_cast<unsigned char>(bytes[pos + 1]) << 8 |
                       static_cast<unsigned char>(bytes[pos + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[v >> shift & 63];
  }
  if (bytes.size() - pos == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[pos]) << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += "==";
  } else if (bytes.size() - pos == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[pos]) << 16 | static_cast<unsigned char>(bytes[pos + 1]) << 8;
    for (int shift : {18, 12, 6}) out += alphabet[v >> shift & 63];
    out += "=";
  }
  return out;
}

constexpr std::string_view options =
    R"({"number":"17","date":"2024-05-20","place":"Тюмень","requisites":{"organization":"ООО «Облёт»"},"cards":true,"max_cards":3})";

// A survey with one flight over a plume (rows 20 to 24) and a photo taken over it.
struct Act {
  CommandsFixture f;
  std::string site, survey;
  fs::path out = f.dir / "out";

  Act() {
    std::tie(site, survey) = f.make_survey("Газопровод «Север»");
    write_file(f.dir / "card/a.csv", testing::blv_log("2024-05-17", 10, 60));
    write_file(f.dir / "card/IMG_20240517100022.jpg", map_jpeg);
    const json::Value request = {{"object_id", site}, {"survey_id", survey}, {"folders", {(f.dir / "card").string()}}};
    auto imported = f.call_value("survey_import", json::Value{{"request", request}});
    EXPECT_TRUE(imported) << imported.error();
    fs::create_directories(out);
  }
  std::string ids() const { return R"("objectId":)" + json_string(site) + R"(,"surveyId":)" + json_string(survey); }
  Answer preview(bool with_map) {
    return f.call("report_preview", "{" + ids() + R"(,"options":)" + std::string(options) + R"(,"withMap":)" +
                                        (with_map ? "true" : "false") + "}");
  }
  // `snapshot` is put in as JSON text ("null", a quoted string, or "" to leave the key out).
  Answer exported(std::string_view snapshot, const fs::path& path, std::string_view format = R"("pdf")") {
    std::string args = "{" + ids() + R"(,"options":)" + std::string(options);
    if (!snapshot.empty()) args += R"(,"mapJpegB64":)" + std::string(snapshot);
    args += R"(,"format":)" + std::string(format) + R"(,"path":)" + json_string(path.string()) + "}";
    return f.call("report_export", args);
  }
};

std::vector<json::Value> pictures_of(const json::Value& document, std::string_view source) {
  std::vector<json::Value> found;
  for (const auto& block : document["blocks"]) {
    if (block["kind"] == "picture" && block["image"]["source"] == source) found.push_back(block["image"]);
    if (block["kind"] == "picture_pair") {
      for (const auto* side : {&block["left"], &block["right"]})
        if (!side->is_null() && (*side)[0]["source"] == source) found.push_back((*side)[0]);
    }
  }
  return found;
}

TEST(CommandsReport, PreviewHoldsTheMapPlaceholderOnlyWithMap) {
  Act a;
  auto with = a.preview(true);
  ASSERT_TRUE(with) << with.error();
  const json::Value document = parsed(*with);
  EXPECT_TRUE(with->starts_with(R"({"title":)"));
  const auto maps = pictures_of(document, "map");
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0], parsed(R"({"width":16,"height":9,"source":"map"})"));
  EXPECT_FALSE(pictures_of(document, "IMG_20240517100022.jpg").empty()) << "the photo of the hotspot";

  auto without = a.preview(false);
  ASSERT_TRUE(without);
  EXPECT_TRUE(pictures_of(parsed(*without), "map").empty());

  // The same act as the library builds it from the same parts.
  const auto placeholder = std::make_shared<const std::vector<std::uint8_t>>(
      olvix::report::jpeg::map_placeholder.begin(), olvix::report::jpeg::map_placeholder.end());
  auto options_value = olvix::report::build::read_options(parsed(options));
  ASSERT_TRUE(options_value);
  auto made = make(*a.f.state, a.site, a.survey, *options_value, placeholder);
  ASSERT_TRUE(made);
  EXPECT_EQ(*with, olvix::report::model::to_json(*made));
}

TEST(CommandsReport, PreviewAndExportRefusals) {
  Act a;
  struct Case {
    std::string_view command;
    std::string args;
    std::string error;  // a prefix
  };
  const std::string opt = R"(,"options":)" + std::string(options);
  const std::string target = R"(,"path":)" + json_string((a.out / "act.pdf").string());
  const Case cases[] = {
      {"report_preview", R"({"objectId":"o404","surveyId":"s1")" + opt + R"(,"withMap":false})", "Объект не найдено"},
      {"report_preview", "{" + a.ids() + opt + R"(,"withMap":"yes"})", "invalid args `withMap` for command `report_preview`: "},
      {"report_preview", "{" + a.ids() + R"(,"options":{"cards":1},"withMap":true})", "invalid args `options` for command `report_preview`: "},
      {"report_preview", "{" + a.ids() + R"(,"withMap":true})", "invalid args `options` for command `report_preview`: command report_preview missing required key options"},
      {"report_preview", R"({"objectId":"a/b","surveyId":"s1")" + opt + R"(,"withMap":false})", "Неверный идентификатор: a/b"},
      {"report_preview", R"({"objectId":)" + json_string(a.site) + R"(,"surveyId":"s404")" + opt + R"(,"withMap":false})",
       "Обследование не найдено — возможно, его удалили."},
      {"report_export", "{" + a.ids() + opt + R"(,"mapJpegB64":5,"format":"pdf")" + target + "}", "invalid args `mapJpegB64` for command `report_export`: "},
      {"report_export", "{" + a.ids() + opt + R"(,"format":"PDF")" + target + "}", "invalid args `format` for command `report_export`: unknown variant `PDF`"},
      {"report_export", "{" + a.ids() + opt + R"(,"format":{"pdf":1})" + target + "}", "invalid args `format` for command `report_export`: "},
      {"report_export", "{" + a.ids() + opt + R"(,"format":{"pdf":null,"docx":null})" + target + "}", "invalid args `format` for command `report_export`: "},
      {"report_export", "{" + a.ids() + opt + R"(,"format":"pdf"})", "invalid args `path` for command `report_export`: command report_export missing required key path"},
      // The snapshot is judged before anything is read.
      {"report_export", R"({"objectId":"o404","surveyId":"s404")" + opt + R"(,"mapJpegB64":"QQ","format":"pdf")" + target + "}", "Снимок карты повреждён."},
  };
  for (const Case& c : cases) {
    auto answer = a.f.call(c.command, c.args);
    ASSERT_FALSE(answer) << c.args;
    if (c.error == "Объект не найдено") {
      EXPECT_EQ(answer.error(), "Объект не найден — возможно, его удалили.");
    } else {
      EXPECT_TRUE(answer.error().starts_with(c.error)) << c.args << " → " << answer.error();
    }
  }
  EXPECT_TRUE(fs::is_empty(a.out));
}

TEST(CommandsReport, FormatReader) {
  struct Case {
    std::string_view json;
    std::optional<ReportFormat> want;
  };
  const Case cases[] = {
      {R"("pdf")", ReportFormat::pdf}, {R"("docx")", ReportFormat::docx}, {R"({"pdf":null})", ReportFormat::pdf},
      {R"({"docx":null})", ReportFormat::docx}, {R"("Pdf")", std::nullopt}, {R"("")", std::nullopt},
      {R"({})", std::nullopt}, {R"({"odt":null})", std::nullopt}, {R"(["pdf"])", std::nullopt},
      {"null", std::nullopt}, {"1", std::nullopt}, {R"({"pdf":{}})", std::nullopt},
  };
  for (const Case& c : cases) {
    ReportFormat got{};
    const auto status = read(parsed(c.json), got);
    EXPECT_EQ(status.has_value(), c.want.has_value()) << c.json;
    if (status && c.want) {
      EXPECT_EQ(got, *c.want) << c.json;
    }
  }
}

TEST(CommandsReport, SnapshotForms) {
  Act a;
  const std::string b64 = base64(map_jpeg);
  struct Case {
    std::string what;
    std::string snapshot;  // JSON
    std::string same_as;   // the file it must equal
  };
  const Case cases[] = {
      {"bare", json_string(b64), ""},
      {"data URL", json_string("data:image/jpeg;base64," + b64), "bare"},
      {"null", "null", ""},
      {"absent", "", "null"},
      {"empty text", R"("")", "null"},
      {"empty after a comma", R"("data:image/jpeg;base64,")", "null"},
      {"not a JPEG", json_string(base64("just some bytes")), "null"},
  };
  for (const Case& c : cases) {
    auto answer = a.exported(c.snapshot, a.out / (c.what + ".pdf"));
    ASSERT_TRUE(answer) << c.what << ": " << answer.error();
    EXPECT_EQ(*answer, "null");
    if (!c.same_as.empty()) {
      EXPECT_EQ(read_file(a.out / (c.what + ".pdf")), read_file(a.out / (c.same_as + ".pdf"))) << c.what;
    }
  }
  EXPECT_NE(read_file(a.out / "bare.pdf"), read_file(a.out / "null.pdf")) << "the map is in the act";

  const Case broken[] = {
      {"padding left off", json_string(base64(map_jpeg.substr(0, 358)).substr(0, 478)), ""},
      {"one of two padding characters left off", json_string(base64(map_jpeg.substr(0, 358)).substr(0, 479)), ""},
      {"a second comma", json_string("data:image/jpeg,x," + b64), ""},
      {"a line break inside", json_string(b64.substr(0, 76) + "\n" + b64.substr(76)), ""},
      {"a blank inside", json_string(b64.substr(0, 8) + " " + b64.substr(8)), ""},
      {"a stray character", json_string("*" + b64.substr(1)), ""},
      {"bits left over", R"("QR==")", ""},
  };
  for (const Case& c : broken) {
    auto answer = a.exported(c.snapshot, a.out / "broken.pdf");
    ASSERT_FALSE(answer) << c.what;
    EXPECT_EQ(answer.error(), "Снимок карты повреждён.") << c.what;
    EXPECT_FALSE(fs::exists(a.out / "broken.pdf")) << c.what;
  }
}

TEST(CommandsReport, TheFileIsReplacedWholeOrNotAtAll) {
  Act a;
  // A longer earlier file is replaced whole by the shorter act.
  const fs::path act = a.out / "act.pdf";
  write_file(act, std::string(4 << 20, 'x'));
  fs::permissions(act, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(a.exported("null", act));
  EXPECT_EQ(fs::status(act).permissions(), fs::perms::owner_read | fs::perms::owner_write) << "kept from the earlier act";
  const std::string pdf = read_file(act);
  EXPECT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 10);
  EXPECT_TRUE(pdf.find("%%EOF") != std::string::npos);
  EXPECT_LT(pdf.size(), std::size_t{4} << 20);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(a.out), {}), std::vector<fs::path>{act}) << "no temporary file left";

  // A folder that does not exist: the system's text, and nothing is created.
  auto missing = a.exported("null", a.out / "no/such/folder/act.pdf");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Не удалось сохранить акт: ")) << missing.error();
  EXPECT_NE(missing.error().find("(код ошибки 2)"), std::string::npos) << missing.error();
  EXPECT_FALSE(fs::exists(a.out / "no"));

  // A folder at the path: refused, the folder and its content untouched, no temporary file.
  write_file(a.out / "taken.pdf/keep", "keep");
  auto taken = a.exported("null", a.out / "taken.pdf");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().starts_with("Не удалось сохранить акт: ")) << taken.error();
  EXPECT_EQ(read_file(a.out / "taken.pdf/keep"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(a.out), fs::directory_iterator()), 2);
}

TEST(CommandsReport, AWriteFailingMidwayKeepsTheEarlierAct) {
  Act a;
  const fs::path act = a.out / "act.pdf";
  const std::string earlier(100000, 'e');
  write_file(act, earlier);
  // A full disk, played by a file-size limit in a child process: the write stops at 4 KiB.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto answer = a.exported("null", act);
    if (answer) ::_exit(1);
    if (!answer.error().starts_with("Не удалось сохранить акт: ")) ::_exit(2);
    // EFBIG, "File too large".
    ::_exit(answer.error().find("(код ошибки 27)") != std::string::npos ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(act), earlier);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(a.out), {}), std::vector<fs::path>{act}) << "temporary file removed";
}

TEST(CommandsReport, ADeletedPhotoIsLeftOut) {
  Act a;
  fs::remove(a.f.data_dir / "store/objects" / a.site / "surveys" / a.survey / "photos/IMG_20240517100022.jpg");
  auto preview = a.preview(false);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_TRUE(pictures_of(parsed(*preview), "IMG_20240517100022.jpg").empty());
  ASSERT_TRUE(a.exported("null", a.out / "act.pdf"));
  EXPECT_TRUE(read_file(a.out / "act.pdf").starts_with("%PDF-"));
}

// Output of a program run through the shell, or none when it cannot be started.
std::optional<std::string> run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

bool have(std::string_view tool) { return run("command -v " + std::string(tool) + " >/dev/null 2>&1 && echo yes") == "yes\n"; }

TEST(CommandsReport, RealPdfPassesQpdfAndNamesTheSite) {
  if (!have("qpdf") || !have("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  Act a;
  const fs::path act = a.out / "act.pdf";
  ASSERT_TRUE(a.exported(json_string("data:image/jpeg;base64," + base64(map_jpeg)), act));
  const auto check = run("qpdf --check '" + act.string() + "' 2>&1; echo status=$?");
  ASSERT_TRUE(check);
  EXPECT_NE(check->find("status=0"), std::string::npos) << *check;
  const auto text = run("pdftotext -enc UTF-8 '" + act.string() + "' - 2>&1");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Газопровод «Север»"), std::string::npos) << text->substr(0, 2000);
}

TEST(CommandsReport, DocxAtAPdfPath) {
  Act a;
  const fs::path act = a.out / "act.pdf";  // the extension is the page's affair
  ASSERT_TRUE(a.exported(json_string(base64(map_jpeg)), act, R"("docx")"));
  const std::string docx = read_file(act);
  EXPECT_TRUE(docx.starts_with("PK\x03\x04")) << "a ZIP package";
  ASSERT_TRUE(a.exported("null", a.out / "tagged.docx", R"({"docx":null})"));
  EXPECT_TRUE(read_file(a.out / "tagged.docx").starts_with("PK\x03\x04"));
  ASSERT_TRUE(a.exported("null", a.out / "tagged.pdf", R"({"pdf":null})"));
  EXPECT_TRUE(read_file(a.out / "tagged.pdf").starts_with("%PDF-"));

  if (!have("/usr/bin/python3")) GTEST_SKIP() << "python3 missing";
  const std::string script =
      "import docx,sys\n"
      "d=docx.Document(sys.argv[1])\n"
      "t=[p.text for p in d.paragraphs]\n"
      "t+=[c.text for tb in d.tables for r in tb.rows for c in r.cells]\n"
      "print('pictures', len(d.inline_shapes))\n"
      "print('\\n'.join(t))\n";
  write_file(a.out / "read.py", script);
  const auto text = run("/usr/bin/python3 '" + (a.out / "read.py").string() + "' '" + act.string() + "' 2>&1");
  ASSERT_TRUE(text);
  if (text->find("No module named 'docx'") != std::string::npos) GTEST_SKIP() << "python3-docx missing";
  EXPECT_NE(text->find("Газопровод «Север»"), std::string::npos) << text->substr(0, 2000);
  EXPECT_EQ(text->find("pictures 0"), std::string::npos) << "the map and the photo are in the package";
}

}  // namespace
}  // namespace olvix::app::commands::report
