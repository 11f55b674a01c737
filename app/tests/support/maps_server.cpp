#include "support/maps_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace olvix::testing {

namespace {

constexpr auto longest_stall = std::chrono::seconds(30);

std::string reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const char* cn, long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  return cert;
}

// Sends all of `data`; false when the peer is gone or the server stops.
bool send_all(int fd, SSL* ssl, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t want = std::min<std::size_t>(data.size() - done, 1 << 20);
    if (ssl) {
      const int n = SSL_write(ssl, data.data() + done, static_cast<int>(want));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    } else {
      const ssize_t n = ::send(fd, data.data() + done, want, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  return true;
}

}  // namespace

std::string_view HttpReply::view() const {
  if (shared) return std::string_view(*shared).substr(std::min(shared_offset, shared->size()));
  return body;
}

TestCa TestCa::make(const std::filesystem::path& folder) {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!ca_key || !key) throw std::runtime_error("key generation");
  X509* ca = new_cert(ca_key, "Olvix test CA", 1);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  add_ext(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(ca, ca, NID_subject_key_identifier, "hash");
  X509_sign(ca, ca_key, EVP_sha256());

  X509* leaf = new_cert(key, "127.0.0.1", 2);
  X509_set_issuer_name(leaf, X509_get_subject_name(ca));
  add_ext(leaf, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(leaf, ca, NID_subject_alt_name, "IP:127.0.0.1");
  add_ext(leaf, ca, NID_ext_key_usage, "serverAuth");
  add_ext(leaf, ca, NID_authority_key_identifier, "keyid");
  X509_sign(leaf, ca_key, EVP_sha256());

  TestCa out;
  out.ca_file = folder / "test-ca.pem";
  std::ofstream(out.ca_file) << pem_of(ca);
  out.cert_pem = pem_of(leaf);
  out.key_pem = pem_of(key);
  X509_free(ca);
  X509_free(leaf);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(key);
  return out;
}

LoopbackServer::LoopbackServer(Mode mode, HttpHandler handler, const TestCa* ca)
    : mode_(mode), handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // 127.0.0.1 only
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (mode_ == Mode::https || mode_ == Mode::proxy) {
    if (!ca) throw std::runtime_error("https needs a CA");
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(ca->cert_pem.data(), static_cast<int>(ca->cert_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO* key_bio = BIO_new_mem_buf(ca->key_pem.data(), static_cast<int>(ca->key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    if (!cert || !key || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
      throw std::runtime_error("server certificate");
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    ssl_ctx_ = ctx;
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

void LoopbackServer::stop() {
  {
    std::lock_guard guard(mutex_);
    if (stopping_.exchange(true)) return;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(mutex_);
    threads = std::move(connections_);
  }
  for (auto& t : threads) t.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

std::string LoopbackServer::base() const {
  return std::string(mode_ == Mode::http || mode_ == Mode::proxy ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(port_);
}

int LoopbackServer::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

std::vector<std::optional<std::string>> LoopbackServer::ranges() const {
  std::lock_guard guard(mutex_);
  return ranges_;
}

bool LoopbackServer::wait_stopped(std::chrono::milliseconds limit) {
  std::unique_lock guard(mutex_);
  return stopped_.wait_for(guard, limit, [this] { return stopping_.load(); });
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::lock_guard guard(mutex_);
    if (stopping_) {
      ::close(fd);
      break;
    }
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  SSL* ssl = nullptr;
  auto finish = [&] {
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    std::lock_guard guard(mutex_);
    std::erase(open_fds_, fd);
    ::close(fd);
  };
  if (mode_ == Mode::silent) {
    wait_stopped(longest_stall);
    finish();
    return;
  }
  if (mode_ == Mode::proxy) {
    // The CONNECT head, then the tunnel's TLS.
    std::string connect;
    char c = 0;
    while (connect.find("\r\n\r\n") == std::string::npos && connect.size() < 65536 && ::recv(fd, &c, 1, 0) == 1)
      connect.push_back(c);
    if (!connect.starts_with("CONNECT ") || !send_all(fd, nullptr, "HTTP/1.1 200 Connection established\r\n\r\n")) {
      finish();
      return;
    }
  }
  if (mode_ == Mode::https || mode_ == Mode::proxy) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      finish();
      return;
    }
  }
  // The request head, at most 64 KiB.
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_) {
    const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
    if (n <= 0) {
      finish();
      return;
    }
    head.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  {
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 + 1);
    request.method = line.substr(0, sp1);
    request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
      const auto end = head.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      const std::string header = head.substr(pos, end - pos);
      if (header.size() > 6 && strncasecmp(header.c_str(), "range:", 6) == 0) {
        std::string value = header.substr(6);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.range = value;
      }
      pos = end + 2;
    }
  }
  {
    std::lock_guard guard(mutex_);
    ++requests_;
    ranges_.push_back(request.range);
  }
  const HttpReply reply = handler_(request);
  if (reply.stall_before_head.count() > 0) {
    wait_stopped(reply.stall_before_head);
    finish();
    return;
  }
  const std::string_view body = reply.view();
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  if (reply.length_header) out += "Content-Length: " + *reply.length_header + "\r\n";
  else if (reply.content_length && !reply.endless) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!send_all(fd, ssl, out)) {
    finish();
    return;
  }
  if (reply.after_head) reply.after_head();
  if (reply.endless && !body.empty()) {
    for (std::size_t at = 0; !stopping_; at = (at + reply.piece) % body.size())
      if (!send_all(fd, ssl, body.substr(at, reply.piece))) break;
    finish();
    return;
  }
  std::size_t sent = 0;
  while (sent < body.size() && !stopping_) {
    std::size_t n = std::min(reply.piece, body.size() - sent);
    if (reply.stall_after && sent >= *reply.stall_after) {
      wait_stopped(longest_stall);
      break;
    }
    if (reply.stall_after) n = std::min(n, *reply.stall_after - sent);
    if (reply.close_after && sent >= *reply.close_after) break;
    if (reply.close_after) n = std::min(n, *reply.close_after - sent);
    if (!send_all(fd, ssl, body.substr(sent, n))) break;
    sent += n;
    if (reply.piece_delay.count() > 0 && wait_stopped(reply.piece_delay)) break;
  }
  finish();
}

HttpReply serve_ranged(const HttpRequest& request, std::shared_ptr<const std::string> body) {
  HttpReply reply;
  reply.shared = std::move(body);
  if (request.range && request.range->starts_with("bytes=") && request.range->ends_with("-")) {
    const std::uint64_t from = std::stoull(request.range->substr(6));
    if (from >= reply.shared->size()) {
      reply.status = 416;
      reply.shared.reset();
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(from));
      return reply;
    }
    reply.status = 206;
    reply.shared_offset = static_cast<std::size_t>(from);
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                    std::to_string(reply.shared->size() - 1) + "/" +
                                                    std::to_string(reply.shared->size()));
  }
  return reply;
}

HttpReply serve_status(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound, never listened, now closed: connections are refused
  return ntohs(addr.sin_port);
}

}  // namespace olvix::testing
