// legal.hpp: the end-user agreement, its acceptance record and the legal notices, with the
// legal commands' rows of the command table.
//
// An acceptance is bound to the agreement's text, not to the version: the record keeps the
// SHA-256 of the text accepted, and a changed text needs a new acceptance. Nothing is cached;
// every call reads the resource files and the record again.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "olvix/app/command.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app::commands::legal {

inline constexpr std::string_view eula_file = "EULA-ru.txt";
inline constexpr std::string_view notices_file = "THIRD-PARTY.md";
inline constexpr std::string_view acceptance_file = "eula-accepted.json";

// The resource file's text. Never fails: without a resource folder, or for a missing,
// unreadable or non-UTF-8 file, the text "Файл «{name}» не найден в поставке. Это ошибка
// сборки — сообщите в поддержку." stands in.
std::string read_resource(const std::optional<std::filesystem::path>& resource_dir, std::string_view name);

// <data dir>/eula-accepted.json, or none without a data directory.
std::optional<std::filesystem::path> acceptance_path(const std::optional<std::filesystem::path>& data_dir);

// SHA-256 of the text's bytes as 64 lower-case hexadecimal digits.
std::string text_hash(std::string_view text);

// The content of eula-accepted.json. Read strictly: all three keys required (or an array of the
// three values), nothing but white space after the value; only `text_hash` is used after reading.
struct Acceptance {
  std::string text_hash;
  std::string accepted_at;  // RFC 3339 in UTC with "+00:00"
  std::string app_version;
};
void write(json::Writer& w, const Acceptance& a);
json::Status read(const json::Value& v, Acceptance& out);
// The record of a whole file's text, or none when it does not read.
std::optional<Acceptance> parse_acceptance(std::string_view file_text);

std::span<const Command> table();

}  // namespace olvix::app::commands::legal
