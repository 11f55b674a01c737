// report.hpp: the act of a survey, previewed as a document or written as PDF or DOCX, with the
// report commands' rows of the command table.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "olvix/app/command.hpp"
#include "olvix/core/json.hpp"
#include "olvix/report/build.hpp"
#include "olvix/report/model.hpp"

namespace olvix::app {
struct AppState;
}

namespace olvix::app::commands::report {

// The output format of report_export: "pdf" or "docx", or an object whose one key is one of
// these with a null value.
enum class ReportFormat : std::uint8_t { pdf, docx };
json::Status read(const json::Value& v, ReportFormat& out);

// Gathers the site, the survey, its analysis, the display offset and the photos and builds the
// act; `map` is the JPEG snapshot of the map or null. A failure is the store error's text.
std::expected<olvix::report::model::Document, std::string> make(const AppState& state, std::string_view site_id,
                                                                std::string_view survey_id,
                                                                const olvix::report::build::ReportOptions& options,
                                                                olvix::report::model::Bytes map);

// The map snapshot as the page sends it: Base64 after the first comma (a data URL) or the whole
// text, decoded strictly; none when it breaks a Base64 rule.
std::optional<std::vector<std::uint8_t>> decode_snapshot(std::string_view text);

// Replaces `path` with `bytes` through a temporary file in the same folder that is renamed over
// it only once written whole: a write that fails (a full disk) leaves an earlier file as it
// was, and the temporary file is removed. A missing folder creates nothing.
std::expected<void, std::error_code> write_act(const std::filesystem::path& path, std::string_view bytes);

std::span<const Command> table();

}  // namespace olvix::app::commands::report
