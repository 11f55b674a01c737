// The act's two commands. Neither takes the writer lock: both only read the store (each file
// of it replaced whole), and report_export writes only the file the user chose.
#include "olvix/app/commands/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>

#include "answers.hpp"
#include "olvix/app/args.hpp"
#include "olvix/app/commands/base64.hpp"
#include "olvix/app/commands/version.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/analysis.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/prefs.hpp"
#include "olvix/report/docx.hpp"
#include "olvix/report/jpeg.hpp"
#include "olvix/report/options.hpp"
#include "olvix/report/pdf.hpp"

namespace olvix::app::commands::report {

namespace fs = std::filesystem;
namespace build = olvix::report::build;
namespace model = olvix::report::model;

json::Status read(const json::Value& v, ReportFormat& out) {
  const auto by_name = [&](std::string_view name) -> json::Status {
    if (name == "pdf") out = ReportFormat::pdf;
    else if (name == "docx") out = ReportFormat::docx;
    else return std::unexpected("unknown variant `" + std::string(name) + "`, expected `pdf` or `docx`");
    return {};
  };
  if (v.is_string()) return by_name(v.get_ref<const std::string&>());
  if (v.is_object() && v.size() == 1) {
    if (!v.begin().value().is_null()) return std::unexpected(json::type_error(v.begin().value(), "unit variant"));
    return by_name(v.begin().key());
  }
  return std::unexpected(json::type_error(v, "enum ReportFormat"));
}

std::expected<model::Document, std::string> make(const AppState& state, std::string_view site_id,
                                                 std::string_view survey_id, const build::ReportOptions& options,
                                                 model::Bytes map) {
  const store::Store& store = state.store;
  auto object = store.object(site_id);
  if (!object) return std::unexpected(std::move(object.error().text));
  auto survey = store.survey(site_id, survey_id);
  if (!survey) return std::unexpected(std::move(survey.error().text));
  auto analysis = analysis::analyze(store, *survey);
  if (!analysis) return std::unexpected(std::move(analysis.error().text));
  auto photos = store.photos_dir(*survey);
  if (!photos) return std::unexpected(std::move(photos.error().text));
  const prefs::Preferences prefs = prefs::Preferences::load(state.prefs_path);

  build::ReportInput input;
  input.map = std::move(map);
  input.object = std::move(*object);
  input.options = options;
  input.version = std::string(app_version);
  input.utc_offset_minutes = prefs.display_utc_offset_minutes;
  input.now = datetime::now();
  // Through the store's photo-name rule, so that a hand-edited name in survey.json never reads
  // a file outside the photos folder; a photo that cannot be read is simply left out.
  input.photo_loader = [&store, site = survey->object_id, id = survey->id](std::string_view name) -> model::Bytes {
    auto path = store.photo_path(site, id, name);
    if (!path) return nullptr;
    auto bytes = file::read(*path);
    if (!bytes) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
  };
  input.survey = std::move(*survey);
  input.analysis = std::move(*analysis);
  return build::build(input);
}

std::optional<std::vector<std::uint8_t>> decode_snapshot(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  return decode_base64(text);
}

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes on every way out; `release` hands the descriptor to an explicit close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A name no other writer uses: the process id and a counter, created exclusively.
fs::path temp_name(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  fs::path name = target.filename();
  name += fmt::format(".{}-{}.tmp", ::getpid(), counter.fetch_add(1));
  return target.parent_path() / fs::path("." + name.string());
}

}  // namespace

std::expected<void, std::error_code> write_act(const fs::path& path, std::string_view bytes) {
  const fs::path temp = temp_name(path);
  Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
  if (out.fd < 0) return std::unexpected(last_error());
  const auto fail = [&](std::error_code code) -> std::expected<void, std::error_code> {
    if (out.fd >= 0) ::close(out.release());
    ::unlink(temp.c_str());
    return std::unexpected(code);
  };
  // The act replacing an earlier one keeps that file's permissions.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    (void)::fchmod(out.fd, existing.st_mode & 0777);
  if (auto written = write_all(out.fd, bytes); !written) return fail(written.error());
  // On the disk before it takes the old act's place: after a power failure the folder holds
  // the old act or the whole new one.
  if (::fsync(out.fd) != 0) return fail(last_error());
  if (::close(out.release()) != 0) return fail(last_error());
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(last_error());
  return {};
}

namespace {

std::expected<build::ReportOptions, std::string> options_arg(const json::Value& args, std::string_view command) {
  auto value = args::member(args, command, "options");
  if (!value) return std::unexpected(std::move(value).error());
  auto options = build::read_options(**value);
  if (!options) return std::unexpected(args::refusal(command, "options", options.error()));
  return std::move(*options);
}

Answer report_preview(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "report_preview", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "report_preview", "surveyId"));
  OLVIX_ARG(options, options_arg(args, "report_preview"));
  OLVIX_ARG(with_map, args::boolean(args, "report_preview", "withMap"));
  // The page draws the map from its own snapshot; the placeholder only holds its place.
  model::Bytes map;
  if (with_map)
    map = std::make_shared<const std::vector<std::uint8_t>>(olvix::report::jpeg::map_placeholder.begin(),
                                                            olvix::report::jpeg::map_placeholder.end());
  auto document = make(*context.state, object_id, survey_id, options, std::move(map));
  if (!document) return message(std::move(document).error());
  return model::to_json(*document);
}

Answer report_export(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "report_export", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "report_export", "surveyId"));
  OLVIX_ARG(options, options_arg(args, "report_export"));
  OLVIX_ARG(snapshot, args::text_or_null(args, "report_export", "mapJpegB64"));
  OLVIX_ARG(format, args::record<ReportFormat>(args, "report_export", "format"));
  OLVIX_ARG(path, args::text(args, "report_export", "path"));

  model::Bytes map;
  if (snapshot) {
    auto bytes = decode_snapshot(*snapshot);
    if (!bytes) return message("Снимок карты повреждён.");
    map = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  }
  auto document = make(*context.state, object_id, survey_id, options, std::move(map));
  if (!document) return message(std::move(document).error());

  // Neither writer fails on any document; only a defect of the build (an embedded font that
  // does not read) ends a rendering, and then no file is touched.
  auto file = format == ReportFormat::pdf ? olvix::report::pdf::render(*document) : olvix::report::docx::render(*document);
  if (!file) return message("Не удалось сохранить акт: " + file.error().text);
  if (auto written = write_act(fs::path(path), *file); !written)
    return message(fmt::format("Не удалось сохранить акт: {}", system_text(written.error())));
  return empty_answer();
}

constexpr std::array commands{
    Command{"report_preview", Runs::long_, report_preview},
    Command{"report_export", Runs::long_, report_export},
};

}  // namespace

std::span<const Command> table() { return commands; }

}  // namespace olvix::app::commands::report
