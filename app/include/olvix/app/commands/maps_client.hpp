// maps_client.hpp: the HTTP client of one map command call, and the texts of its failures.
//
// One libcurl handle per command call, shared by its requests, driven by our own loop that
// wakes at least every 100 ms: the caller's stop test (a cancel) and our read watchdog are
// heard at every stage, while connecting, while the head is awaited and during the body. Only
// the final response head counts (1xx answers and followed redirects are passed over); the
// caller decides there whether to take the body, and every piece of the body goes to the
// caller as it arrives. Why a transfer stopped is recorded here (the caller's refusal or stop,
// our read watchdog), never guessed from curl's code afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "olvix/app/commands/maps.hpp"

namespace olvix::app::commands::maps {

// The final response head, with the headers the callers judge the body by (raw values, as
// the server sent them; nullopt when absent).
struct Head {
  long status = 0;
  std::optional<std::string> content_range;
  std::optional<std::string> content_length;
};

// What one GET came to.
struct Outcome {
  int curl_code = 0;        // CURLcode of the transfer
  std::string curl_text;    // curl's error buffer, or its text for the code (never shown)
  bool head = false;        // a final response head arrived
  long status = 0;          // its status
  bool watchdog = false;    // no data for the read time-out
  bool refused = false;     // the caller's on_head or on_piece said stop
  bool stopped = false;     // the caller's should_stop said stop
  std::string redirect_to;      // the Location of the last redirect curl went on to follow
  std::string redirect_scheme;  // its scheme in lower case ("http", "https"), relative ones resolved
  bool ok() const { return curl_code == 0 && !refused && !stopped; }
};

struct Handlers {
  // The final head; false stops the transfer before the body.
  std::function<bool(const Head& head)> on_head;
  // One piece of the body; false stops the transfer.
  std::function<bool(std::span<const char> piece)> on_piece;
  // Checked at least every 100 ms from the start of the request; true stops it (a cancel).
  std::function<bool()> should_stop;
};

class Client {
 public:
  // "Не удалось подготовить сетевой запрос: {}" when curl cannot make a handle.
  static std::expected<Client, std::string> make(const ClientOptions& options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // GET `url`, with `Range: {range}` when given.
  Outcome get(const std::string& url, const std::optional<std::string>& range, Handlers& handlers);

  struct State;

 private:
  explicit Client(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// "Сервер не отвечает…" (a time-out), "Не удалось связаться с сервером…" (curl codes 5, 6, 7),
// or "Ошибка связи с сервером: {}" with a Russian reason: curl's own texts are English and
// never reach the user.
std::string network_message(const Outcome& outcome);
// "Ошибка связи с сервером: {reason}" for a fault the caller found in an answer itself.
std::string communication_error(std::string_view reason);
// "404 Not Found"; a code without a standard phrase reads "<unknown status code>".
std::string status_text(long status);

inline constexpr std::string_view empty_servers_text = "Список адресов сервера пуст.";
// Why a body that ended before its length counts as cut: curl's "partial file", and ours.
inline constexpr std::string_view cut_short_reason = "сервер оборвал передачу, не прислав файл до конца.";

}  // namespace olvix::app::commands::maps
