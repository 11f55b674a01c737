// maps_client.cpp: the libcurl client of the map commands.
#include "olvix/app/commands/maps_client.hpp"

#include <curl/curl.h>

#include <chrono>

#include <fmt/format.h>

namespace olvix::app::commands::maps {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait in our transfer loop may last: the bound on how late a stop is heard.
constexpr int poll_ms = 100;

// curl_global_init is not thread-safe before 7.84; do it once for the process.
bool global_init() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct CurlFree {
  void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct MultiFree {
  void operator()(CURLM* m) const noexcept { curl_multi_cleanup(m); }
};
struct SlistFree {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

}  // namespace

struct Client::State {
  // The multi handle is declared first so it is cleaned up last, after the easy handle that
  // shares its connection cache.
  std::unique_ptr<CURLM, MultiFree> multi;
  std::unique_ptr<CURL, CurlFree> curl;
  ClientOptions options;

  // Per request.
  Handlers* handlers = nullptr;
  Outcome outcome;
  Head block;  // the head being received
  std::optional<std::string> block_location;
  Clock::time_point last_data;
  char error[CURL_ERROR_SIZE] = {};
};

namespace {

bool followed_redirect(long status, bool location) {
  return location && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The scheme of an address in lower case, or empty for a relative one (RFC 3986, 3.1).
std::string scheme_of(std::string_view address) {
  std::string scheme;
  for (char c : address) {
    const char l = lower(c);
    if (l == ':') return scheme;
    const bool letter = l >= 'a' && l <= 'z';
    if (!letter && (scheme.empty() || !((l >= '0' && l <= '9') || l == '+' || l == '-' || l == '.'))) return {};
    scheme.push_back(l);
  }
  return {};
}

bool starts_with_ci(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(line[i]) != prefix[i]) return false;
  return true;
}

// The value of a "Name: value" line, without the white space around it.
std::string header_value(std::string_view line, std::size_t name_length) {
  line.remove_prefix(name_length);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return std::string(line);
}

// The head is over: only a final one (no 1xx, no redirect curl is about to follow) counts.
bool end_of_block(Client::State& s) {
  Head head = std::move(s.block);
  std::optional<std::string> location = std::move(s.block_location);
  s.block = Head{};
  s.block_location.reset();
  if (head.status >= 100 && head.status < 200) return true;
  if (followed_redirect(head.status, location.has_value())) {
    s.outcome.redirect_to = std::move(*location);
    return true;
  }
  s.outcome.head = true;
  s.outcome.status = head.status;
  if (s.handlers->on_head && !s.handlers->on_head(head)) {
    s.outcome.refused = true;
    return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<Client::State*>(user);
  const std::size_t bytes = size * count;
  s.last_data = Clock::now();
  if (s.outcome.head) return bytes;  // trailers
  std::string_view line(data, bytes);
  if (line == "\r\n" || line == "\n") return end_of_block(s) ? bytes : 0;
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 206 Partial Content", "HTTP/2 200"
    const auto space = line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
        status = status * 10 + (line[i] - '0');
    }
    s.block = Head{};
    s.block.status = status;
    s.block_location.reset();
  } else if (starts_with_ci(line, "location:")) {
    s.block_location = header_value(line, 9);
  } else if (starts_with_ci(line, "content-range:")) {
    s.block.content_range = header_value(line, 14);
  } else if (starts_with_ci(line, "content-length:")) {
    s.block.content_length = header_value(line, 15);
  }
  return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<Client::State*>(user);
  const std::size_t bytes = size * count;
  s.last_data = Clock::now();
  if (!s.outcome.head) {
    // A server whose head never ended with a blank line reaching us; take curl's status.
    long status = 0;
    curl_easy_getinfo(s.curl.get(), CURLINFO_RESPONSE_CODE, &status);
    s.block.status = status;
    if (!end_of_block(s)) return CURL_WRITEFUNC_ERROR;
  }
  if (bytes == 0) return 0;
  if (s.handlers->on_piece && !s.handlers->on_piece({data, bytes})) {
    s.outcome.refused = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// Drives one transfer to its end. curl_easy_perform would wait up to a second between calls
// of a progress callback while nothing arrives, so a cancel could go unheard that long; this
// loop wakes every poll_ms whatever the stage.
CURLcode run(Client::State& s) {
  CURLM* multi = s.multi.get();
  CURL* easy = s.curl.get();
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      break;
    }
    bool done = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        code = msg->data.result;
        done = true;
      }
    if (done) break;
    if (s.handlers->should_stop && s.handlers->should_stop()) {
      s.outcome.stopped = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (Clock::now() - s.last_data > s.options.read_timeout) {
      s.outcome.watchdog = true;
      code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, poll_ms, nullptr) != CURLM_OK) {
      code = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  // Taking the handle out mid-transfer drops that connection; a finished one stays cached.
  curl_multi_remove_handle(multi, easy);
  return code;
}

}  // namespace

Client::Client(std::unique_ptr<State> state) : state_(std::move(state)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Client, std::string> Client::make(const ClientOptions& options) {
  if (!global_init())
    return std::unexpected(std::string("Не удалось подготовить сетевой запрос: не запустилась сетевая библиотека."));
  auto state = std::make_unique<State>();
  state->multi.reset(curl_multi_init());
  state->curl.reset(curl_easy_init());
  if (!state->multi || !state->curl)
    return std::unexpected(std::string("Не удалось подготовить сетевой запрос: не хватает памяти."));
  state->options = options;
  return Client(std::move(state));
}

Outcome Client::get(const std::string& url, const std::optional<std::string>& range, Handlers& handlers) {
  State& s = *state_;
  CURL* c = s.curl.get();
  curl_easy_reset(c);  // keeps the connection cache, drops the previous request's options
  s.handlers = &handlers;
  s.outcome = Outcome{};
  s.block = Head{};
  s.block_location.reset();
  s.error[0] = '\0';

  std::unique_ptr<curl_slist, SlistFree> headers;
  std::string range_header;
  if (range) {
    range_header = "Range: " + *range;
    headers.reset(curl_slist_append(nullptr, range_header.c_str()));
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM around name look-ups in a worker thread
  // A transfer stopped during a name look-up leaves the resolver thread to finish on its own
  // instead of waiting for it, so a cancel is not held up by a slow DNS server.
  curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.options.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 0L);  // no overall limit: a live download may take hours
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // No ACCEPT_ENCODING: a compressed answer would break the byte counts that resume relies on.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (s.options.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, s.options.ca_file->c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // A proxy's answer to CONNECT is no head of ours: without this its "200 Connection
  // established" would pass for the server's answer.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);

  s.last_data = Clock::now();
  const CURLcode code = run(s);
  Outcome out = std::move(s.outcome);
  out.curl_code = static_cast<int>(code);
  out.curl_text = s.error[0] ? std::string(s.error) : std::string(curl_easy_strerror(code));
  if (!out.redirect_to.empty()) {
    // A relative Location keeps the scheme of the address that sent it.
    out.redirect_scheme = scheme_of(out.redirect_to);
    const char* effective = nullptr;
    if (out.redirect_scheme.empty() && curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
      out.redirect_scheme = scheme_of(effective);
  }
  s.handlers = nullptr;
  return out;
}

namespace {

// A Russian reason for each curl failure that can reach the user; curl's texts are English.
std::string_view reason_of(const Outcome& o) {
  switch (o.curl_code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (o.redirect_scheme == "http") return "сервер перенаправил скачивание на незащищённый адрес.";
      if (!o.redirect_scheme.empty()) return "сервер перенаправил запрос на адрес, который программа не открывает.";
      return "адрес сервера не поддерживается.";
    case CURLE_URL_MALFORMAT: return "неверный адрес сервера.";
    case CURLE_TOO_MANY_REDIRECTS: return "сервер перенаправлял запрос слишком много раз.";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR: return "сервер прислал ответ, который не удалось разобрать.";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return "сервер нарушил протокол передачи.";
    case CURLE_PARTIAL_FILE: return cut_short_reason;
    case CURLE_GOT_NOTHING: return "сервер закрыл соединение, ничего не ответив.";
    case CURLE_SEND_ERROR: return "не удалось отправить запрос.";
    case CURLE_RECV_ERROR: return "соединение прервалось при получении данных.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return "сертификат сервера не прошёл проверку.";
    case CURLE_SSL_CACERT_BADFILE: return "не удалось прочитать сертификаты удостоверяющих центров.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return "не удалось установить защищённое соединение.";
    case CURLE_PROXY: return "прокси-сервер отказал в соединении.";
    case CURLE_OUT_OF_MEMORY: return "не хватает памяти.";
    case CURLE_ABORTED_BY_CALLBACK: return "запрос прерван.";
    default: return "";
  }
}

}  // namespace

std::string network_message(const Outcome& o) {
  if (o.watchdog || o.curl_code == CURLE_OPERATION_TIMEDOUT)
    return "Сервер не отвечает. Проверьте подключение к интернету.";
  if (o.curl_code == CURLE_COULDNT_RESOLVE_PROXY || o.curl_code == CURLE_COULDNT_RESOLVE_HOST ||
      o.curl_code == CURLE_COULDNT_CONNECT)
    return "Не удалось связаться с сервером. Проверьте подключение к интернету.";
  const std::string_view reason = reason_of(o);
  if (!reason.empty()) return communication_error(reason);
  return communication_error(fmt::format("сбой передачи (код {}).", o.curl_code));
}

std::string communication_error(std::string_view reason) { return fmt::format("Ошибка связи с сервером: {}", reason); }

std::string status_text(long status) {
  const char* phrase = "<unknown status code>";
  switch (status) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 102: phrase = "Processing"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 207: phrase = "Multi-Status"; break;
    case 208: phrase = "Already Reported"; break;
    case 226: phrase = "IM Used"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 305: phrase = "Use Proxy"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 402: phrase = "Payment Required"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 406: phrase = "Not Acceptable"; break;
    case 407: phrase = "Proxy Authentication Required"; break;
    case 408: phrase = "Request Timeout"; break;
    case 409: phrase = "Conflict"; break;
    case 410: phrase = "Gone"; break;
    case 411: phrase = "Length Required"; break;
    case 412: phrase = "Precondition Failed"; break;
    case 413: phrase = "Payload Too Large"; break;
    case 414: phrase = "URI Too Long"; break;
    case 415: phrase = "Unsupported Media Type"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 417: phrase = "Expectation Failed"; break;
    case 418: phrase = "I'm a teapot"; break;
    case 421: phrase = "Misdirected Request"; break;
    case 422: phrase = "Unprocessable Entity"; break;
    case 423: phrase = "Locked"; break;
    case 424: phrase = "Failed Dependency"; break;
    case 426: phrase = "Upgrade Required"; break;
    case 428: phrase = "Precondition Required"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 431: phrase = "Request Header Fields Too Large"; break;
    case 451: phrase = "Unavailable For Legal Reasons"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    case 505: phrase = "HTTP Version Not Supported"; break;
    case 506: phrase = "Variant Also Negotiates"; break;
    case 507: phrase = "Insufficient Storage"; break;
    case 508: phrase = "Loop Detected"; break;
    case 510: phrase = "Not Extended"; break;
    case 511: phrase = "Network Authentication Required"; break;
    default: break;
  }
  return fmt::format("{:03} {}", status, phrase);
}

}  // namespace olvix::app::commands::maps
