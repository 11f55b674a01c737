#include "olvix/app/commands/legal.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "answers.hpp"
#include "plain_write.hpp"
#include "olvix/app/commands/version.hpp"
#include "olvix/core/datetime.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"

namespace olvix::app::commands::legal {

namespace fs = std::filesystem;

std::string read_resource(const std::optional<fs::path>& resource_dir, std::string_view name) {
  if (resource_dir) {
    auto bytes = file::read(*resource_dir / name);
    if (bytes && text::is_valid_utf8(*bytes)) return std::move(*bytes);
  }
  return fmt::format("Файл «{}» не найден в поставке. Это ошибка сборки — сообщите в поддержку.", name);
}

std::optional<fs::path> acceptance_path(const std::optional<fs::path>& data_dir) {
  if (!data_dir) return std::nullopt;
  return *data_dir / acceptance_file;
}

std::string text_hash(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  // SHA-256 over memory only fails when the library cannot allocate its context; the zero
  // digest it then leaves matches no real text, so the acceptance simply does not count.
  (void)EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0x0F]);
  }
  return out;
}

void write(json::Writer& w, const Acceptance& a) {
  w.begin_object();
  w.member("text_hash", a.text_hash);
  w.member("accepted_at", a.accepted_at);
  w.member("app_version", a.app_version);
  w.end_object();
}

json::Status read(const json::Value& v, Acceptance& out) {
  Acceptance a;
  if (v.is_array()) {
    if (v.size() != 3)
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct Acceptance with 3 elements");
    OLVIX_TRY_READ(json::read(v[0], a.text_hash));
    OLVIX_TRY_READ(json::read(v[1], a.accepted_at));
    OLVIX_TRY_READ(json::read(v[2], a.app_version));
  } else {
    OLVIX_TRY_READ(json::expect_object(v, "struct Acceptance"));
    OLVIX_TRY_READ(json::required(v, "text_hash", a.text_hash));
    OLVIX_TRY_READ(json::required(v, "accepted_at", a.accepted_at));
    OLVIX_TRY_READ(json::required(v, "app_version", a.app_version));
  }
  out = std::move(a);
  return {};
}

std::optional<Acceptance> parse_acceptance(std::string_view file_text) {
  auto record = json::from_text<Acceptance>(file_text);
  if (!record) return std::nullopt;
  return std::move(*record);
}

namespace {

std::string eula_state_answer(bool accepted, std::string_view text) {
  json::Writer w;
  w.begin_object();
  w.member("accepted", accepted);
  w.member("text", text);
  w.end_object();
  return w.take();
}

Answer eula_state(Context& context, const json::Value&) {
  const std::string text = read_resource(context.resource_dir, eula_file);
  bool accepted = false;
  if (auto path = acceptance_path(context.data_dir)) {
    auto bytes = file::read(*path);
    if (bytes) {
      // The hash is compared as stored: an upper-case spelling of the right digest is no match.
      auto record = parse_acceptance(*bytes);
      accepted = record && record->text_hash == text_hash(text);
    }
  }
  return eula_state_answer(accepted, text);
}

Answer eula_accept(Context& context, const json::Value&) {
  const std::string text = read_resource(context.resource_dir, eula_file);
  auto path = acceptance_path(context.data_dir);
  if (!path) return message("Не удалось определить каталог данных программы");
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return message(system_text(ec));
  const Acceptance record{text_hash(text), datetime::to_rfc3339_offset(datetime::now()), std::string(app_version)};
  // A plain write: the record is the user's note of consent, and a lost one only asks for the
  // acceptance again.
  if (auto written = write_whole(*path, json::to_text(record, json::Layout::indented), 0644); !written)
    return message(system_text(written.error()));
  return empty_answer();
}

Answer legal_notices(Context& context, const json::Value&) {
  json::Writer w;
  w.begin_object();
  w.member("version", app_version);
  w.member("third_party", read_resource(context.resource_dir, notices_file));
  w.member("eula", read_resource(context.resource_dir, eula_file));
  w.end_object();
  return w.take();
}

constexpr std::array commands{
    Command{"eula_state", Runs::short_, eula_state},
    Command{"eula_accept", Runs::short_, eula_accept},
    Command{"legal_notices", Runs::short_, legal_notices},
};

}  // namespace

std::span<const Command> table() { return commands; }

}  // namespace olvix::app::commands::legal
