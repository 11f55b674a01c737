// maps_download.cpp: one region from the map server into its part file, resumed with a range
// request, checked against the catalog's SHA-256 and renamed into place.
#include "olvix/app/commands/maps_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <variant>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "answers.hpp"
#include "olvix/app/commands/maps_client.hpp"

namespace olvix::app::commands::maps {

namespace fs = std::filesystem;

void write(json::Writer& w, const Progress& p) {
  w.begin_object();
  w.member("id", p.id);
  w.member("received", p.received);
  w.member("total", p.total);
  w.end_object();
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct MdFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

std::string errno_text(int code) { return system_text(std::error_code(code, std::generic_category())); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::string_view corrupt_text = "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.";
constexpr std::string_view cancelled_text = "Скачивание остановлено.";
constexpr std::string_view kept_tail = " Скачанное сохранено, можно продолжить.";

}  // namespace

std::expected<std::string, std::string> sha256_file(const fs::path& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return std::unexpected(errno_text(errno));
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(errno_text(ENOMEM));
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return to_hex({digest, length});
}

bool checksum_matches(std::string_view computed, std::string_view expected) {
  if (computed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < computed.size(); ++i)
    if (lower(computed[i]) != lower(expected[i])) return false;
  return true;
}

namespace {

// Decimal digits only, fitting 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> content_range_start(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = parse_u64(value.substr(0, dash));
  const auto last = parse_u64(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  const std::string_view total = value.substr(slash + 1);
  if (total == "*") return first;
  // The whole length must lie past the last byte.
  const auto whole = parse_u64(total);
  if (!whole || *whole <= *last) return std::nullopt;
  return first;
}

std::expected<void, std::string> install_part(Maps& maps, const CatalogRegion& region, const fs::path& part_path) {
  auto digest = sha256_file(part_path);
  if (!digest) return std::unexpected(std::move(digest).error());
  if (!checksum_matches(*digest, region.sha256)) {
    (void)::unlink(part_path.c_str());
    return std::unexpected(std::string(corrupt_text));
  }
  const fs::path target = maps.store->folder() / fmt::format("{}.{}", region.id, "pmtiles");
  maps.store->forget(region.id);
  if (::rename(part_path.c_str(), target.c_str()) != 0)
    return std::unexpected(fmt::format("Не удалось сохранить карту: {}", errno_text(errno)));
  maps.store->rescan();
  return {};
}

namespace {

struct NextBase {
  std::string text;
};
struct Complete {};
struct Failed {
  std::string text;
};
using Attempt = std::variant<NextBase, Complete, Failed>;

std::uint64_t kept_length(const fs::path& part) {
  struct stat st {};
  if (::stat(part.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string interrupted(std::string reason) { return reason + std::string(kept_tail); }

// Empties the part for a body from byte 0. A part that is empty already is left alone: on ext4
// a truncation marks the file for a flush when it is closed, which would make the download
// wait for the disk (200 MiB: 355 ms became 430–560 ms).
bool empty_part(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return st.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

// One attempt against one base. The answer's head decides where its body goes: a 206 whose
// range starts at the kept length is appended, a 200 or a 206 from byte 0 replaces the part,
// and any other 206 is refused with the part as it was. The body never grows the part past
// the catalog's size. A 200 empties the part only once its first byte arrives (or a cancel is
// heard), so an answer that brings nothing leaves the kept bytes in place.
Attempt fetch_part(Client& client, const std::string& url, const CatalogRegion& region, const fs::path& part,
                   const std::atomic<bool>& cancel, EventSink* events) {
  const std::uint64_t kept = kept_length(part);
  if (region.size > 0 && kept >= region.size) return Complete{};
  if (cancel.load()) return Failed{std::string(cancelled_text)};
  std::optional<std::string> range;
  if (kept > 0) range = fmt::format("bytes={}-", kept);

  int fd = -1;
  int open_error = 0, write_error = 0;
  std::optional<std::string_view> refusal;  // what is wrong with a 2xx head; the part untouched
  bool cancelled = false, too_long = false;
  bool restart = false;    // the body is the file from byte 0
  bool emptied = false;    // the part has been emptied for it
  std::uint64_t start = 0;  // bytes of the part the body follows
  std::uint64_t received = 0;
  Handlers handlers;
  handlers.on_head = [&](const Head& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (head.content_length && !parse_u64(*head.content_length)) {
      refusal = "сервер указал неверную длину ответа.";
      return false;
    }
    restart = head.status != 206;
    if (head.status == 206) {
      const auto first = head.content_range ? content_range_start(*head.content_range) : std::nullopt;
      if (!first) {
        refusal = "сервер прислал часть файла, не указав, какую.";
        return false;
      }
      if (*first == 0) restart = true;
      else if (*first != kept) {
        refusal = "сервер прислал не ту часть файла.";
        return false;
      }
    }
    // Opened at the head, so a cancel before the first piece still leaves an emptied part
    // after a 200 and the kept bytes after a 206.
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (restart ? 0 : O_APPEND), 0666);
    if (fd < 0) {
      open_error = errno;
      return false;
    }
    start = restart ? 0 : kept;
    received = start;
    return true;
  };
  handlers.should_stop = [&] { return cancel.load(); };
  handlers.on_piece = [&](std::span<const char> piece) {
    if (cancel.load()) {
      cancelled = true;
      return false;
    }
    // More than the catalog's size: not the file the catalog describes.
    if (region.size > 0 && piece.size() > region.size - received) {
      too_long = true;
      return false;
    }
    if (restart && !emptied) {
      if (!empty_part(fd)) {
        write_error = errno;
        return false;
      }
      emptied = true;
    }
    std::size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        write_error = errno;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    received += piece.size();
    if (events) events->emit(progress_event, json::to_text(Progress{region.id, received, region.size}));
    return true;
  };
  const Outcome outcome = client.get(url, range, handlers);
  cancelled = cancelled || outcome.stopped;
  if (fd >= 0) {
    if (cancelled && restart && !emptied) (void)empty_part(fd);
    ::close(fd);
  }

  if (cancelled) return Failed{std::string(cancelled_text)};
  if (!outcome.head) return NextBase{network_message(outcome)};
  if (outcome.status < 200 || outcome.status > 299) {
    // The kept bytes are past what the server has (the file changed on the server, or the
    // part grew wrong): start again from byte 0 next time instead of failing for ever.
    if (outcome.status == 416 && range) (void)::unlink(part.c_str());
    return NextBase{fmt::format("Сервер ответил {} на запрос карты.", status_text(outcome.status))};
  }
  if (refusal) return Failed{interrupted(communication_error(*refusal))};
  if (open_error) return Failed{fmt::format("Не удалось записать карту: {}", errno_text(open_error))};
  if (write_error) return Failed{fmt::format("Не удалось записать карту: {}", errno_text(write_error))};
  if (too_long) {
    (void)::unlink(part.c_str());
    return Failed{std::string(corrupt_text)};
  }
  if (!outcome.ok()) return Failed{interrupted(network_message(outcome))};
  // The body ended. Short of the size it is a cut, whatever the server said its length was;
  // without a size, an answer that brought nothing is no file either.
  if ((region.size > 0 && received < region.size) || (region.size == 0 && received == start))
    return Failed{interrupted(communication_error(cut_short_reason))};
  return Complete{};
}

std::expected<void, std::string> download(Maps& maps, const Network& network, EventSink* events,
                                          const CatalogRegion& region, const std::atomic<bool>& cancel) {
  const fs::path folder = maps.store->folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("Не удалось создать каталог карт: {}", system_text(ec)));
  const fs::path part = folder / fmt::format("{}.part", region.id);
  auto client = Client::make(network.client);
  if (!client) return std::unexpected(client.error());
  std::string last(empty_servers_text);
  for (const auto& base : network.servers) {
    Attempt attempt = fetch_part(*client, fmt::format("{}/maps/{}", base, region.file), region, part, cancel, events);
    if (auto* next = std::get_if<NextBase>(&attempt)) {
      last = std::move(next->text);
      continue;
    }
    if (auto* failed = std::get_if<Failed>(&attempt)) return std::unexpected(std::move(failed->text));
    return install_part(maps, region, part);
  }
  return std::unexpected(std::move(last));
}

// Takes the id out of the running downloads whatever way the download ends.
struct DownloadEntry {
  Maps& maps;
  std::string id;
  ~DownloadEntry() {
    {
      std::lock_guard guard(maps.downloads_mutex);
      maps.downloads.erase(id);
    }
    maps.download_ended.notify_all();
  }
};

}  // namespace

Answer maps_download(Maps& maps, const Network& network, EventSink* events, std::string_view id) {
  const std::shared_ptr<const Catalog> catalog = maps.catalog.in_force(maps.store->folder());
  const CatalogRegion* region = nullptr;
  for (const auto& r : catalog->regions)
    // Only ids that name a file of the maps folder: a hand-edited catalog.json must not make
    // the download write elsewhere.
    if (r.id == id && is_plain_file_name(r.id)) {
      region = &r;
      break;
    }
  if (!region) return message(fmt::format("Карты «{}» нет в перечне.", id));
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard guard(maps.downloads_mutex);
    if (maps.downloads.contains(id)) return message("Эта карта уже скачивается.");
    if (auto it = maps.imports.find(id); it != maps.imports.end() && it->second > 0)
      return message("Эта карта сейчас ставится из файла.");
    maps.downloads.emplace(std::string(id), cancel);
  }
  std::expected<void, std::string> done;
  {
    DownloadEntry entry{maps, std::string(id)};
    done = download(maps, network, events, *region, *cancel);
  }
  if (!done) return message(std::move(done).error());
  return maps_state(maps);
}

}  // namespace olvix::app::commands::maps
