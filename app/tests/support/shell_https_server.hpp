// shell_https_server.hpp: a loopback HTTPS server for the updater tests, with a test CA made
// by the openssl tool, answering fixed bodies by path.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace olvix::testing {

// A CA and a server certificate for 127.0.0.1 in `dir` (ca.pem, server.pem, server.key).
struct TestCertificates {
  std::filesystem::path ca, certificate, key;
};
TestCertificates make_test_certificates(const std::filesystem::path& dir);

class HttpsServer {
 public:
  explicit HttpsServer(const TestCertificates& certificates);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  void route(const std::string& path, std::string body, int status = 200, bool send_length = true);
  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int requests() const { return requests_; }

 private:
  struct Route {
    std::string body;
    int status;
    bool send_length;
  };
  void serve();

  void* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::thread thread_;
};

// A loopback port nothing listens on.
int unused_loopback_port();

}  // namespace olvix::testing
