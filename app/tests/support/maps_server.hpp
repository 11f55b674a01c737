// maps_server.hpp: an HTTP(S) server on 127.0.0.1 inside the test process, scripted per
// request, for the map server client's tests and benchmark.
//
// Each request gets the reply its handler makes: any status, a body from memory (with or
// without Range support), a stall before the head or mid-body, a close mid-body, a trickle, a
// hook right after the head, a Content-Length that lies, a body that never ends. The server counts requests and records their Range headers. TLS
// uses a CA and a certificate for 127.0.0.1 made when the test runs. Every wait is bounded
// and the destructor stops and joins everything.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace olvix::testing {

struct HttpRequest {
  std::string method;
  std::string path;
  std::optional<std::string> range;  // the Range header's value
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `body`, or a slice of a shared buffer (large bodies served many times).
  std::string body;
  std::shared_ptr<const std::string> shared;
  std::size_t shared_offset = 0;
  bool content_length = true;  // false: the body ends when the connection closes
  std::optional<std::string> length_header;  // sent as Content-Length in place of the true length
  bool endless = false;  // the body sent again and again until the client goes away
  std::chrono::milliseconds stall_before_head{0};  // say nothing for this long, then close
  std::optional<std::size_t> stall_after;          // stall (until the server stops) after these body bytes
  std::optional<std::size_t> close_after;          // close after these body bytes
  std::chrono::milliseconds piece_delay{0};        // between pieces: a trickle
  std::size_t piece = 64 * 1024;
  std::function<void()> after_head;  // runs on the server thread once the head is sent

  std::string_view view() const;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// A CA and a server certificate for 127.0.0.1 signed by it, made afresh.
struct TestCa {
  std::filesystem::path ca_file;  // PEM of the CA, for the client
  std::string cert_pem, key_pem;  // the server's
  static TestCa make(const std::filesystem::path& folder);
};

class LoopbackServer {
 public:
  // silent: accepts and never says anything (no TLS handshake). proxy: answers CONNECT in
  // plain text, then serves the handler over TLS inside the tunnel, whatever the target.
  enum class Mode { http, https, silent, proxy };

  LoopbackServer(Mode mode, HttpHandler handler, const TestCa* ca = nullptr);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string base() const;
  int requests() const;
  std::vector<std::optional<std::string>> ranges() const;
  void stop();

 private:
  void accept_loop();
  void serve(int fd);
  bool wait_stopped(std::chrono::milliseconds limit);

  Mode mode_;
  HttpHandler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  void* ssl_ctx_ = nullptr;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<int> open_fds_;
  std::vector<std::optional<std::string>> ranges_;
  int requests_ = 0;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The whole body, honouring "bytes=N-" with 206 (416 when N is at or past the end).
HttpReply serve_ranged(const HttpRequest& request, std::shared_ptr<const std::string> body);
HttpReply serve_status(int status, std::string body = {});
// A loopback port with nothing listening on it.
int closed_port();

}  // namespace olvix::testing
