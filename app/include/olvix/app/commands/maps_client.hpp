// maps_client.hpp: the HTTP client of one map command call, and the texts of its failures.
//
// One libcurl easy handle per command call, shared by its requests. Only the final response
// head counts (1xx answers and followed redirects are passed over); the caller decides there
// whether to take the body, and every piece of the body goes to the caller as it arrives.
// Why a transfer stopped is recorded here (the caller's refusal, our read watchdog), never
// guessed from curl's code afterwards.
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

// What one GET came to.
struct Outcome {
  int curl_code = 0;        // CURLcode of the transfer
  std::string curl_text;    // curl's error buffer, or its text for the code
  bool head = false;        // a final response head arrived
  long status = 0;          // its status
  bool watchdog = false;    // no data for the read time-out
  bool refused = false;     // the caller's on_head or on_piece said stop
  bool ok() const { return curl_code == 0 && !refused; }
};

struct Handlers {
  // The final head's status; false stops the transfer before the body.
  std::function<bool(long status)> on_head;
  // One piece of the body; false stops the transfer.
  std::function<bool(std::span<const char> piece)> on_piece;
  // Checked while waiting once the head has been taken; true stops the transfer (a cancel).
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
// or "Ошибка связи с сервером: {curl's text}".
std::string network_message(const Outcome& outcome);
// "404 Not Found"; a code without a standard phrase reads "<unknown status code>".
std::string status_text(long status);

inline constexpr std::string_view empty_servers_text = "Список адресов сервера пуст.";

}  // namespace olvix::app::commands::maps
