#include "olvix/app/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "olvix/app/commands/base64.hpp"
#include "olvix/app/minisign.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app {

namespace {

constexpr std::uint64_t artifact_limit = std::uint64_t{1} << 30;

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // empty for a release
};

std::optional<std::uint64_t> number(std::string_view& s) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end == s.data()) return std::nullopt;
  // No leading zeros in a semantic version number.
  if (end - s.data() > 1 && s.front() == '0') return std::nullopt;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return v;
}

std::optional<Version> parse_version(std::string_view s) {
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  Version v;
  auto major = number(s);
  if (!major || s.empty() || s.front() != '.') return std::nullopt;
  s.remove_prefix(1);
  auto minor = number(s);
  if (!minor || s.empty() || s.front() != '.') return std::nullopt;
  s.remove_prefix(1);
  auto patch = number(s);
  if (!patch) return std::nullopt;
  v.major = *major, v.minor = *minor, v.patch = *patch;
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);  // build data: no order
  if (!s.empty()) {
    if (s.front() != '-' || s.size() == 1) return std::nullopt;
    v.pre = std::string(s.substr(1));
  }
  return v;
}

int compare_pre(std::string_view a, std::string_view b) {
  // Release after every pre-release; identifiers dot by dot, numbers numerically and below words.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  while (true) {
    auto da = a.find('.'), db = b.find('.');
    std::string_view ia = a.substr(0, da), ib = b.substr(0, db);
    bool na = !ia.empty() && ia.find_first_not_of("0123456789") == std::string_view::npos;
    bool nb = !ib.empty() && ib.find_first_not_of("0123456789") == std::string_view::npos;
    int c = 0;
    if (na && nb) c = ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : ia.compare(ib);
    else if (na != nb) c = na ? -1 : 1;
    else c = ia.compare(ib);
    if (c != 0) return c < 0 ? -1 : 1;
    if (da == std::string_view::npos || db == std::string_view::npos)
      return da == db ? 0 : (da == std::string_view::npos ? -1 : 1);
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

std::string network_text(CURLcode code, const char* detail) {
  // The page sorts failures by words such as "network", "connect", "timeout".
  std::string text = fmt::format("network error: {}", curl_easy_strerror(code));
  if (detail && *detail) text += fmt::format(" ({})", detail);
  return text;
}

struct Transfer {
  std::vector<std::uint8_t> body;
  std::uint64_t limit = 0;
  bool too_large = false;
  CURL* curl = nullptr;
  const DownloadProgress* events = nullptr;
  bool started = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (t->body.size() + bytes > t->limit) {
    t->too_large = true;
    return 0;
  }
  if (t->events && !t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->events->started)
      t->events->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
  }
  t->body.insert(t->body.end(), data, data + bytes);
  if (t->events && t->events->progress) t->events->progress(bytes);
  return bytes;
}

struct Fetched {
  long status = 0;
  std::vector<std::uint8_t> body;
};

std::expected<Fetched, std::string> https_get(const UpdaterSettings& settings, const std::string& url,
                                              std::uint64_t limit, const DownloadProgress* events,
                                              std::string_view what) {
  if (!url.starts_with("https://"))
    return std::unexpected(fmt::format("refused: the {} address is not HTTPS: {}", what, url));
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("network error: the HTTP client could not start"));
  Transfer transfer;
  transfer.limit = limit;
  transfer.curl = curl.get();
  transfer.events = events;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, settings.connect_timeout_s);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, settings.low_speed_timeout_s);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "corvanti-olvix/0.1.1");
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  if (settings.ca_bundle) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, settings.ca_bundle->c_str());
  CURLcode code = curl_easy_perform(curl.get());
  if (transfer.too_large) return std::unexpected(fmt::format("the {} is larger than {} bytes", what, limit));
  if (code != CURLE_OK) return std::unexpected(network_text(code, error));
  Fetched fetched;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &fetched.status);
  fetched.body = std::move(transfer.body);
  return fetched;
}

std::optional<std::string> optional_text(const json::Value& object, std::string_view key) {
  const json::Value* v = json::find(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  auto three = [](const Version& v) { return std::tuple(v.major, v.minor, v.patch); };
  if (three(*va) != three(*vb)) return three(*va) < three(*vb) ? -1 : 1;
  return compare_pre(va->pre, vb->pre);
}

std::expected<std::optional<Update>, std::string> read_manifest(std::string_view text, const UpdaterSettings& settings) {
  if (text.size() > manifest_limit) return std::unexpected(fmt::format("the update manifest is larger than {} bytes", manifest_limit));
  auto value = json::parse(text);
  if (!value) return std::unexpected("the update manifest is no valid JSON: " + value.error());
  if (!value->is_object()) return std::unexpected(std::string("the update manifest is no JSON object"));
  auto version = optional_text(*value, "version");
  if (!version) return std::unexpected(std::string("the update manifest has no text `version`"));
  auto order = compare_versions(*version, settings.current_version);
  if (!order) return std::unexpected(fmt::format("the update manifest's version {} is no semantic version", *version));
  if (*order <= 0) return std::optional<Update>{};

  Update update;
  update.version = *version;
  if (update.version.front() == 'v' || update.version.front() == 'V') update.version.erase(0, 1);
  update.current_version = settings.current_version;
  update.notes = optional_text(*value, "notes");
  update.pub_date = optional_text(*value, "pub_date");
  const json::Value* source = value.operator->();
  if (const json::Value* platforms = json::find(*value, "platforms")) {
    if (!platforms->is_object()) return std::unexpected(std::string("the manifest's platforms is no object"));
    source = json::find(*platforms, settings.target);
    if (!source || !source->is_object())
      return std::unexpected(fmt::format("the platform {} was not found in the manifest's platforms object", settings.target));
  }
  auto url = optional_text(*source, "url");
  auto signature = optional_text(*source, "signature");
  if (!url || !signature)
    return std::unexpected(fmt::format("the manifest gives no url and signature for {}: no platforms entry either", settings.target));
  if (!url->starts_with("https://"))
    return std::unexpected(fmt::format("refused: the update file's address is not HTTPS: {}", *url));
  update.url = *url;
  // The manifest carries the .minisig file as base64; a plain file's text is taken as it is.
  if (signature->starts_with("untrusted comment:")) {
    update.signature = *signature;
  } else {
    auto decoded = decode_base64(*signature);
    if (!decoded) return std::unexpected(std::string("the update's signature is not base64"));
    update.signature.assign(decoded->begin(), decoded->end());
  }
  return std::optional<Update>(std::move(update));
}

std::expected<std::optional<Update>, std::string> check_for_update(const UpdaterSettings& settings) {
  if (settings.pubkey.empty()) return std::optional<Update>{};
  auto fetched = https_get(settings, settings.endpoint, manifest_limit, nullptr, "update manifest");
  if (!fetched) return std::unexpected(fetched.error());
  if (fetched->status == 204) return std::optional<Update>{};
  if (fetched->status < 200 || fetched->status > 299)
    return std::unexpected(fmt::format("the update server answered with HTTP status {}", fetched->status));
  return read_manifest(std::string_view(reinterpret_cast<const char*>(fetched->body.data()), fetched->body.size()),
                       settings);
}

std::expected<std::vector<std::uint8_t>, std::string> download_update(const UpdaterSettings& settings,
                                                                      const Update& update,
                                                                      const DownloadProgress& events) {
  // The key and the signature are checked before the download costs anything.
  if (settings.pubkey.empty()) return std::unexpected(std::string("this build carries no update key: it accepts no update"));
  auto key = minisign::parse_public_key_base64(settings.pubkey);
  if (!key) return std::unexpected("the signature key of this build is damaged: " + key.error());
  auto signature = minisign::parse_signature(update.signature);
  if (!signature) return std::unexpected(signature.error());
  auto fetched = https_get(settings, update.url, artifact_limit, &events, "update file");
  if (!fetched) return std::unexpected(fetched.error());
  if (fetched->status < 200 || fetched->status > 299)
    return std::unexpected(fmt::format("the update server answered the download with HTTP status {}", fetched->status));
  if (events.finished) events.finished();
  if (auto verified = minisign::verify(*key, *signature, fetched->body); !verified)
    return std::unexpected(verified.error());
  return std::move(fetched->body);
}

std::expected<void, std::string> install_update(const std::filesystem::path& executable,
                                                std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = executable.parent_path();
  std::string temp = (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
  int fd = mkstemp(temp.data());
  if (fd < 0)
    return std::unexpected(fmt::format("cannot install the update: the folder {} is not writable: {}", folder.string(),
                                       std::strerror(errno)));
  auto fail = [&](std::string_view step) {
    int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("cannot install the update: {} {}: {}", step, temp, std::strerror(error)));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("writing");
    }
    written += static_cast<std::size_t>(n);
  }
  // The old file's permission bits, never its setuid, setgid or sticky bit; runnable by its owner.
  struct stat old {};
  mode_t mode = ::stat(executable.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0755;
  if (::fchmod(fd, mode | S_IXUSR) != 0) return fail("setting the mode of");
  if (::fsync(fd) != 0) return fail("syncing");
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("cannot install the update: closing {}: {}", temp, std::strerror(error)));
  }
  if (::rename(temp.c_str(), executable.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("cannot install the update: replacing {}: {}", executable.string(), std::strerror(error)));
  }
  // The rename itself is durable only once the folder is synced.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<std::optional<Update>, std::string> UpdateOffer::check(const UpdaterSettings& settings) {
  {
    std::lock_guard lock(mutex_);
    ++checks_;
    pending_.reset();
    downloaded_.reset();
  }
  auto update = check_for_update(settings);
  if (!update) return update;
  std::lock_guard lock(mutex_);
  pending_ = *update;
  return update;
}

std::expected<void, std::string> UpdateOffer::download(const UpdaterSettings& settings, const DownloadProgress& events) {
  std::optional<Update> update;
  std::uint64_t checks = 0;
  {
    std::lock_guard lock(mutex_);
    update = pending_;
    checks = checks_;
  }
  if (!update) return std::unexpected(std::string("no update to download"));
  auto bytes = download_update(settings, *update, events);
  if (!bytes) return std::unexpected(bytes.error());
  std::lock_guard lock(mutex_);
  if (checks != checks_) return std::unexpected(std::string("no update to download"));
  downloaded_ = std::move(*bytes);
  return {};
}

std::expected<void, std::string> UpdateOffer::install(const std::filesystem::path& executable) {
  std::optional<std::vector<std::uint8_t>> bytes;
  {
    std::lock_guard lock(mutex_);
    bytes = downloaded_;
  }
  if (!bytes) return std::unexpected(std::string("no update downloaded to install"));
  return install_update(executable, *bytes);
}

}  // namespace olvix::app
