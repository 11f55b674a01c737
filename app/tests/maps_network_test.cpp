// The map server client, the catalog refresh and the region download, against a scripted
// HTTP(S) server on 127.0.0.1 with a CA made here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include <fmt/format.h>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_client.hpp"
#include "olvix/app/commands/maps_download.hpp"
#include "support/commands_support.hpp"
#include "support/maps_fixture.hpp"
#include "support/maps_server.hpp"

namespace olvix::app::commands::maps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using olvix::testing::HttpReply;
using olvix::testing::HttpRequest;
using olvix::testing::LoopbackServer;
using olvix::testing::MapsFixture;
using olvix::testing::read_file;
using olvix::testing::write_file;

const std::string timeout_text = "Сервер не отвечает. Проверьте подключение к интернету.";
const std::string unreachable_text = "Не удалось связаться с сервером. Проверьте подключение к интернету.";
const std::string unexpected_text = "Сервер вернул неожиданный перечень карт.";
const std::string kept_tail = " Скачанное сохранено, можно продолжить.";

struct NetFixture : MapsFixture {
  olvix::testing::TestCa ca = olvix::testing::TestCa::make(dir.path());
  Network network(std::vector<std::string> servers) const {
    Network n;
    n.servers = std::move(servers);
    n.client.ca_file = ca.ca_file;
    n.client.connect_timeout = 1000ms;
    n.client.read_timeout = 1000ms;
    return n;
  }
};

// ---- client settings and texts ----

TEST(MapsClient, ProductionSettings) {
  const ClientOptions options;
  EXPECT_EQ(options.connect_timeout, 15s);
  EXPECT_EQ(options.read_timeout, 60s);
  EXPECT_FALSE(options.ca_file);  // the system's store
  const Network& configured = Network::configured();
  EXPECT_EQ(configured.client.connect_timeout, 15s);
  EXPECT_EQ(configured.client.read_timeout, 60s);
  EXPECT_FALSE(configured.client.ca_file);
  for (const auto& base : configured.servers) EXPECT_TRUE(base.starts_with("https://")) << base;
}

TEST(MapsClient, NetworkMessageTable) {
  struct Case {
    Outcome outcome;
    std::string want;
  };
  auto with = [](int code, bool watchdog = false) {
    Outcome o;
    o.curl_code = code;
    o.curl_text = "curl says " + std::to_string(code);
    o.watchdog = watchdog;
    return o;
  };
  const Case cases[] = {
      {with(0, true), timeout_text},
      {with(28), timeout_text},
      {with(7), unreachable_text},
      {with(6), unreachable_text},
      {with(5), unreachable_text},
      {with(35), "Ошибка связи с сервером: не удалось установить защищённое соединение."},
      {with(60), "Ошибка связи с сервером: сертификат сервера не прошёл проверку."},
      {with(18), "Ошибка связи с сервером: сервер оборвал передачу, не прислав файл до конца."},
      {with(47), "Ошибка связи с сервером: сервер перенаправлял запрос слишком много раз."},
      {with(1), "Ошибка связи с сервером: адрес сервера не поддерживается."},
      {with(9999), "Ошибка связи с сервером: сбой передачи (код 9999)."},
  };
  for (const auto& c : cases) EXPECT_EQ(network_message(c.outcome), c.want) << c.outcome.curl_code;
  Outcome redirected = with(1);
  redirected.redirect_to = "http://elsewhere/x";
  redirected.redirect_scheme = "http";
  EXPECT_EQ(network_message(redirected), "Ошибка связи с сервером: сервер перенаправил скачивание на незащищённый адрес.");
  redirected.redirect_scheme = "ftp";
  EXPECT_EQ(network_message(redirected),
            "Ошибка связи с сервером: сервер перенаправил запрос на адрес, который программа не открывает.");
  // curl's own texts are English: none of them reaches the user, whatever the code.
  for (int code = 1; code < 120; ++code) {
    const std::string text = network_message(with(code));
    EXPECT_EQ(text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << code << ": " << text;
  }
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(416), "416 Range Not Satisfiable");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

// ---- refresh ----

std::string valid_catalog(const std::string& built = "2030-01-01") {
  CatalogRegion r;
  r.id = "x";
  r.name = "X";
  r.district = "D";
  r.file = "x.pmtiles";
  r.size = 10;
  r.sha256 = std::string(64, 'b');
  r.bounds = {1, 2, 3, 4};
  return olvix::testing::maps_catalog_text(built, {r}, R"("version":1,"source":"https://s","attribution":"a")");
}

TEST(MapsRefresh, Table) {
  struct Case {
    const char* name;
    // Builds the servers and the base list.
    std::function<std::vector<std::string>(NetFixture&, std::vector<std::unique_ptr<LoopbackServer>>&)> setup;
    std::string want_text;   // empty: success
    std::string want_built;  // of the answer's catalog, on success
    std::optional<std::string> stored;  // catalog.json afterwards; nullopt: untouched
  };
  auto http = [](std::vector<std::unique_ptr<LoopbackServer>>& servers, olvix::testing::HttpHandler h) {
    servers.push_back(std::make_unique<LoopbackServer>(LoopbackServer::Mode::http, std::move(h)));
    return servers.back()->base();
  };
  auto serve = [](std::string body) {
    return [body](const HttpRequest& r) {
      return r.path == "/maps/regions.json" ? olvix::testing::serve_status(200, body) : olvix::testing::serve_status(404);
    };
  };
  const std::string big(17 << 20, ' ');
  // A valid catalog padded with white space to `size` bytes.
  auto padded = [](std::size_t size) {
    std::string text = valid_catalog();
    text.append(size - text.size(), ' ');
    return text;
  };
  auto redirect = [](int status, std::string location) {
    return [status, location](const HttpRequest&) {
      HttpReply r = olvix::testing::serve_status(status, "moved");
      r.headers.emplace_back("Location", location);
      return r;
    };
  };
  const std::vector<Case> cases = {
      {"empty list", [](auto&, auto&) { return std::vector<std::string>{}; }, "Список адресов сервера пуст.", "", std::nullopt},
      {"404", [&](auto&, auto& s) { return std::vector{http(s, [](auto&) { return olvix::testing::serve_status(404, "no"); })}; },
       "Сервер ответил 404 Not Found на запрос перечня карт.", "", std::nullopt},
      {"closed port", [](auto&, auto&) { return std::vector{fmt::format("http://127.0.0.1:{}", olvix::testing::closed_port())}; },
       unreachable_text, "", std::nullopt},
      {"silent TLS",
       [](NetFixture& f, auto& s) {
         s.push_back(std::make_unique<LoopbackServer>(LoopbackServer::Mode::silent, nullptr, &f.ca));
         return std::vector{s.back()->base()};
       },
       timeout_text, "", std::nullopt},
      {"stall before the head",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) {
           HttpReply r = olvix::testing::serve_status(200, "{}");
           r.stall_before_head = 10s;
           return r;
         })};
       },
       timeout_text, "", std::nullopt},
      {"an HTML 200", [&](auto&, auto& s) { return std::vector{http(s, serve("<html><body>Hello</body></html>"))}; },
       unexpected_text, "", std::nullopt},
      {"no sha256 in a region",
       [&](auto&, auto& s) {
         return std::vector{http(s, serve(R"({"built":"2030-01-01","regions":[{"id":"x","name":"X","district":"D","file":"x","size":1,"bounds":[1,2,3,4]}]})"))};
       },
       unexpected_text, "", std::nullopt},
      {"an id with a slash",
       [&](auto&, auto& s) {
         std::string text = valid_catalog();
         text.replace(text.find("\"id\":\"x\""), 8, "\"id\":\"a/x\"");
         return std::vector{http(s, serve(text))};
       },
       unexpected_text, "", std::nullopt},
      {"extra top-level keys stored verbatim", [&](auto&, auto& s) { return std::vector{http(s, serve(valid_catalog()))}; }, "",
       "2030-01-01", valid_catalog()},
      {"an older built", [&](auto&, auto& s) { return std::vector{http(s, serve(valid_catalog("2020-01-01")))}; }, "",
       "2026-09-24", valid_catalog("2020-01-01")},
      {"503 then a valid base",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) { return olvix::testing::serve_status(503); }), http(s, serve(valid_catalog()))};
       },
       "", "2030-01-01", valid_catalog()},
      {"503 then an unreachable base",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) { return olvix::testing::serve_status(503); }),
                            fmt::format("http://127.0.0.1:{}", olvix::testing::closed_port())};
       },
       unreachable_text, "", std::nullopt},
      {"unreachable then 503",
       [&](auto&, auto& s) {
         return std::vector{fmt::format("http://127.0.0.1:{}", olvix::testing::closed_port()),
                            http(s, [](auto&) { return olvix::testing::serve_status(503); })};
       },
       "Сервер ответил 503 Service Unavailable на запрос перечня карт.", "", std::nullopt},
      {"17 MiB", [&](auto&, auto& s) { return std::vector{http(s, serve(big))}; }, unexpected_text, "", std::nullopt},
      {"an endless body without a length",
       [&](auto&, auto& s) {
         return std::vector{http(s, [&](auto&) {
           HttpReply r = olvix::testing::serve_status(200, big);
           r.content_length = false;
           return r;
         })};
       },
       unexpected_text, "", std::nullopt},
      {"a stall mid-body",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) {
           HttpReply r = olvix::testing::serve_status(200, valid_catalog());
           r.stall_after = 20;
           return r;
         })};
       },
       timeout_text, "", std::nullopt},
      {"a body cut short",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) {
           HttpReply r = olvix::testing::serve_status(200, valid_catalog());
           r.close_after = 20;
           return r;
         })};
       },
       "Ошибка связи с сервером: сервер оборвал передачу, не прислав файл до конца.", "", std::nullopt},
      {"1 MiB and one byte", [&](auto&, auto& s) { return std::vector{http(s, serve(padded((1 << 20) + 1)))}; },
       unexpected_text, "", std::nullopt},
      {"exactly 1 MiB", [&](auto&, auto& s) { return std::vector{http(s, serve(padded(1 << 20)))}; }, "", "2030-01-01",
       padded(1 << 20)},
      {"a redirect to http",
       [&](auto&, auto& s) { return std::vector{http(s, redirect(302, "http://127.0.0.1:1/maps/regions.json"))}; },
       "Ошибка связи с сервером: сервер перенаправил скачивание на незащищённый адрес.", "", std::nullopt},
      {"a relative redirect on a plain base",
       [&](auto&, auto& s) { return std::vector{http(s, redirect(301, "/elsewhere.json"))}; },
       "Ошибка связи с сервером: сервер перенаправил скачивание на незащищённый адрес.", "", std::nullopt},
      {"redirects without end",
       [](NetFixture& f, auto& s) {
         s.push_back(std::make_unique<LoopbackServer>(
             LoopbackServer::Mode::https,
             [](const HttpRequest& r) {
               HttpReply moved = olvix::testing::serve_status(302, "moved");
               moved.headers.emplace_back("Location", r.path + "x");
               return moved;
             },
             &f.ca));
         return std::vector{s.back()->base()};
       },
       "Ошибка связи с сервером: сервер перенаправлял запрос слишком много раз.", "", std::nullopt},
      {"over TLS with the test CA",
       [](NetFixture& f, auto& s) {
         s.push_back(std::make_unique<LoopbackServer>(
             LoopbackServer::Mode::https, [](auto&) { return olvix::testing::serve_status(200, valid_catalog()); }, &f.ca));
         return std::vector{s.back()->base()};
       },
       "", "2030-01-01", valid_catalog()},
      {"a trickle slower than the time-out overall",
       [&](auto&, auto& s) {
         return std::vector{http(s, [](auto&) {
           HttpReply r = olvix::testing::serve_status(200, valid_catalog());
           r.piece = 60;
           r.piece_delay = 150ms;
           return r;
         })};
       },
       "", "2030-01-01", valid_catalog()},
  };
  for (const auto& c : cases) {
    NetFixture f;
    write_file(f.folder / "catalog.json", "before");
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    const Network network = f.network(c.setup(f, servers));
    const auto started = std::chrono::steady_clock::now();
    const Answer answer = maps_refresh_catalog(*f.maps, network);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << c.name;
    if (c.want_text.empty()) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(MapsFixture::state_json(answer)["catalog"]["built"], c.want_built) << c.name;
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), c.want_text) << c.name;
    }
    EXPECT_EQ(read_file(f.folder / "catalog.json"), c.stored.value_or("before")) << c.name;
    if (std::string_view(c.name) != "redirects without end") {
      for (auto& s : servers) EXPECT_LE(s->requests(), 1) << c.name;
    }
  }
}

TEST(MapsRefresh, InvalidUtf8IsStoredReplaced) {
  NetFixture f;
  std::string body = valid_catalog();
  body.replace(body.find("\"X\""), 3, "\"X\xff\"");
  LoopbackServer server(LoopbackServer::Mode::http, [&](auto&) { return olvix::testing::serve_status(200, body); });
  const Answer answer = maps_refresh_catalog(*f.maps, f.network({server.base()}));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(read_file(f.folder / "catalog.json").find("\"X\xEF\xBF\xBD\""), std::string::npos);
  // The refresh hands its parsed catalog over: the states after it share that one object.
  const auto in_force = state_of(*f.maps).catalog;
  EXPECT_EQ(in_force->built, "2030-01-01");
  EXPECT_EQ(state_of(*f.maps).catalog.get(), in_force.get());
}

// ---- download ----

// About 300 KB: a tile of bytes that gzip cannot shrink.
std::string big_archive() {
  std::string noise(300'000, '\0');
  std::uint32_t state = 12345;
  for (auto& c : noise) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return olvix::testing::maps_region_archive(noise);
}

struct DownloadFixture : NetFixture {
  std::shared_ptr<const std::string> archive = std::make_shared<const std::string>(big_archive());
  olvix::testing::RecordingSink sink;
  std::uint64_t size_in_catalog = archive->size();
  std::string sha = olvix::testing::maps_sha256(*archive);

  void write_catalog() {
    CatalogRegion r;
    r.id = "r";
    r.name = "R";
    r.district = "D";
    r.file = "r-file.pmtiles";
    r.size = size_in_catalog;
    r.sha256 = sha;
    r.bounds = {-180, -85, 180, 85};
    write_file(folder / "catalog.json", olvix::testing::maps_catalog_text("2030-01-01", {r}));
  }
  Answer download(const LoopbackServer& server) {
    write_catalog();
    return maps_download(*maps, network({server.base()}), &sink, "r");
  }
  fs::path part() const { return folder / "r.part"; }
  // The part's size on disk when each event was sent.
  std::vector<std::uint64_t> on_disk;
  void watch_disk() {
    sink.on_emit = [this](std::string_view, const std::string&) {
      std::error_code ec;
      on_disk.push_back(fs::file_size(part(), ec));
    };
  }
  fs::path installed() const { return folder / "r.pmtiles"; }
  std::vector<json::Value> events() const {
    std::vector<json::Value> out;
    for (const auto& [name, payload] : sink.events()) {
      EXPECT_EQ(name, "maps:progress");
      out.push_back(*json::parse(payload));
    }
    return out;
  }
};

olvix::testing::HttpHandler ranged(std::shared_ptr<const std::string> body) {
  return [body](const HttpRequest& r) {
    if (r.path != "/maps/r-file.pmtiles") return olvix::testing::serve_status(404);
    return olvix::testing::serve_ranged(r, body);
  };
}

TEST(MapsDownload, FreshDownloadInstallsAndReportsProgress) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  const Answer answer = f.download(server);
  ASSERT_TRUE(answer) << answer.error();
  const auto state = MapsFixture::state_json(answer);
  ASSERT_EQ(state["installed"].size(), 1u);
  EXPECT_EQ(state["installed"][0]["id"], "r");
  EXPECT_TRUE(state["downloading"].empty());
  EXPECT_EQ(read_file(f.installed()), *f.archive);
  EXPECT_FALSE(fs::exists(f.part()));
  EXPECT_EQ(server.ranges(), std::vector<std::optional<std::string>>{std::nullopt});
  const auto events = f.events();
  ASSERT_FALSE(events.empty());
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["id"], "r");
    EXPECT_EQ(e["total"], f.archive->size());
    EXPECT_GT(e["received"].get<std::uint64_t>(), last);
    last = e["received"].get<std::uint64_t>();
  }
  EXPECT_EQ(last, f.archive->size());
  EXPECT_EQ(f.sink.events()[0].second.find("{\"id\":\"r\",\"received\":"), 0u);
  // Served by the store at once.
  EXPECT_EQ(f.installed_ids(), std::vector<std::string>{"r"});
  EXPECT_TRUE(f.maps->downloads.empty());
}

TEST(MapsDownload, KeptPartOfFullSizeNeedsNoRequest) {
  for (bool matching : {true, false}) {
    for (std::size_t extra : {0, 5}) {
      DownloadFixture f;
      LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
      write_file(f.part(), *f.archive + std::string(extra, 'x'));
      if (!matching || extra) f.sha = olvix::testing::maps_sha256("something else");
      if (!matching && !extra) f.sha = olvix::testing::maps_sha256(*f.archive + "x");
      const Answer answer = f.download(server);
      EXPECT_EQ(server.requests(), 0);
      if (matching && !extra) {
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(read_file(f.installed()), *f.archive);
      } else {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.");
        EXPECT_FALSE(fs::exists(f.part()));
        EXPECT_FALSE(fs::exists(f.installed()));
      }
    }
  }
}

TEST(MapsDownload, ResumesWith206) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  const std::size_t kept = 100'000;
  write_file(f.part(), f.archive->substr(0, kept));
  f.watch_disk();
  const Answer answer = f.download(server);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.ranges(), std::vector<std::optional<std::string>>{"bytes=100000-"});
  const auto events = f.events();
  ASSERT_FALSE(events.empty());
  const auto first = events[0]["received"].get<std::uint64_t>();
  EXPECT_GT(first, kept);
  EXPECT_LE(first - kept, 256u * 1024u);
  ASSERT_EQ(f.on_disk.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["received"], f.on_disk[i]) << i;
  EXPECT_EQ(read_file(f.installed()), *f.archive);
}

TEST(MapsDownload, A200ToARangeRequestEmptiesThePart) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest&) {
    HttpReply r;
    r.shared = f.archive;
    return r;
  });
  write_file(f.part(), std::string(100'000, 'z'));
  f.watch_disk();
  const Answer answer = f.download(server);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.ranges(), std::vector<std::optional<std::string>>{"bytes=100000-"});
  const auto events = f.events();
  ASSERT_FALSE(events.empty());
  EXPECT_LE(events[0]["received"].get<std::uint64_t>(), 256u * 1024u);  // the first piece alone
  ASSERT_FALSE(f.on_disk.empty());
  EXPECT_EQ(events[0]["received"], f.on_disk[0]);  // the part was emptied first
  EXPECT_EQ(read_file(f.installed()), *f.archive);
}

TEST(MapsDownload, A416DeletesThePartSoTheNextAttemptStartsAfresh) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  // A part at least as long as the server's file, with a catalog size of 0 so it is resumed.
  f.size_in_catalog = 0;
  write_file(f.part(), *f.archive + "tail");
  const Answer first = f.download(server);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Сервер ответил 416 Range Not Satisfiable на запрос карты.");
  EXPECT_FALSE(fs::exists(f.part()));
  const Answer second = f.download(server);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(server.ranges(),
            (std::vector<std::optional<std::string>>{"bytes=" + std::to_string(f.archive->size() + 4) + "-", std::nullopt}));
  EXPECT_EQ(read_file(f.installed()), *f.archive);
}

TEST(MapsDownload, SizeZeroAlwaysResumesWithARange) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  f.size_in_catalog = 0;
  write_file(f.part(), f.archive->substr(0, 1000));
  const Answer answer = f.download(server);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.ranges(), std::vector<std::optional<std::string>>{"bytes=1000-"});
  for (const auto& e : f.events()) EXPECT_EQ(e["total"], 0);
}

TEST(MapsDownload, CancelRightAfterTheHead) {
  for (bool partial : {true, false}) {
    DownloadFixture f;
    const std::string kept = f.archive->substr(0, 5000);
    LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
      HttpReply reply = partial ? olvix::testing::serve_ranged(r, f.archive) : HttpReply{};
      if (!partial) reply.shared = f.archive;
      reply.after_head = [&] { maps_cancel(*f.maps, "r"); };
      return reply;
    });
    write_file(f.part(), kept);
    const Answer answer = f.download(server);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Скачивание остановлено.");
    EXPECT_TRUE(f.sink.events().empty());
    EXPECT_EQ(read_file(f.part()), partial ? kept : "") << (partial ? "206" : "200");
    EXPECT_TRUE(f.maps->downloads.empty());
  }
}

TEST(MapsDownload, ASecondCallMeanwhileIsRefused) {
  DownloadFixture f;
  std::optional<Answer> second;
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
    reply.after_head = [&] {
      second = maps_download(*f.maps, f.network({"http://127.0.0.1:1"}), nullptr, "r");
      EXPECT_EQ(MapsFixture::state_json(maps_state(*f.maps))["downloading"], json::Value::array({"r"}));
    };
    return reply;
  });
  const Answer first = f.download(server);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error(), "Эта карта уже скачивается.");
  EXPECT_EQ(server.requests(), 1);
  // Once the first has ended the region can be downloaded again.
  const Answer again = f.download(server);
  EXPECT_TRUE(again) << again.error();
}

TEST(MapsDownload, RefusedWhileTheRegionIsImported) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  f.maps->imports["r"] = 1;
  const Answer answer = f.download(server);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Эта карта сейчас ставится из файла.");
  EXPECT_EQ(server.requests(), 0);
  EXPECT_TRUE(f.maps->downloads.empty());
}

TEST(MapsDownload, UnknownIdAndEmptyServers) {
  DownloadFixture f;
  f.write_catalog();
  const Answer unknown = maps_download(*f.maps, f.network({"http://127.0.0.1:1"}), &f.sink, "zz");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Карты «zz» нет в перечне.");
  EXPECT_TRUE(f.maps->downloads.empty());
  // A hand-edited catalog.json cannot make the download name files outside the maps folder.
  CatalogRegion evil;
  evil.id = "../evil";
  evil.name = evil.district = evil.file = "x";
  evil.sha256 = std::string(64, '0');
  write_file(f.folder / "catalog.json", olvix::testing::maps_catalog_text("2030-01-01", {evil}));
  const Answer outside = maps_download(*f.maps, f.network({"http://127.0.0.1:1"}), &f.sink, "../evil");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "Карты «../evil» нет в перечне.");
  f.write_catalog();
  const Answer empty = maps_download(*f.maps, f.network({}), &f.sink, "r");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Список адресов сервера пуст.");
}

TEST(MapsDownload, UpperCaseChecksumMatches) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  for (auto& c : f.sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Answer answer = f.download(server);
  ASSERT_TRUE(answer) << answer.error();
}

TEST(MapsDownload, ChecksumMismatchDeletesThePart) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
  write_file(f.installed(), olvix::testing::maps_region_archive("old"));
  f.sha = std::string(64, '0');
  const Answer answer = f.download(server);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.");
  EXPECT_FALSE(fs::exists(f.part()));
  EXPECT_EQ(read_file(f.installed()), olvix::testing::maps_region_archive("old"));  // left in place
}

TEST(MapsDownload, CutBodyKeepsWhatCameThenResumes) {
  DownloadFixture f;
  int calls = 0;
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
    if (calls++ == 0) reply.close_after = 120'000;
    return reply;
  });
  const Answer cut = f.download(server);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("Ошибка связи с сервером: ")) << cut.error();
  EXPECT_TRUE(cut.error().ends_with(kept_tail)) << cut.error();
  EXPECT_EQ(read_file(f.part()), f.archive->substr(0, 120'000));
  const Answer resumed = f.download(server);
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(server.ranges().back(), "bytes=120000-");
  EXPECT_EQ(read_file(f.installed()), *f.archive);
}

TEST(MapsDownload, StallMidBodyIsATimeOut) {
  DownloadFixture f;
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
    reply.stall_after = 50'000;
    return reply;
  });
  const auto started = std::chrono::steady_clock::now();
  const Answer answer = f.download(server);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), timeout_text + kept_tail);
  EXPECT_EQ(read_file(f.part()).size(), 50'000u);
}

TEST(MapsDownload, StatusAndNetworkFailuresLeaveThePart) {
  DownloadFixture f;
  write_file(f.part(), "kept");
  {
    LoopbackServer server(LoopbackServer::Mode::http, [](auto&) { return olvix::testing::serve_status(404, "none"); });
    const Answer answer = f.download(server);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Сервер ответил 404 Not Found на запрос карты.");
  }
  {
    f.write_catalog();
    const Answer answer =
        maps_download(*f.maps, f.network({fmt::format("http://127.0.0.1:{}", olvix::testing::closed_port())}), &f.sink, "r");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), unreachable_text);
  }
  EXPECT_EQ(read_file(f.part()), "kept");
  EXPECT_TRUE(f.maps->downloads.empty());
}

TEST(MapsDownload, OverTlsAndRedirectsToHttpsOnly) {
  DownloadFixture f;
  LoopbackServer tls(
      LoopbackServer::Mode::https,
      [&](const HttpRequest& r) {
        if (r.path == "/maps/r-file.pmtiles") {
          HttpReply moved = olvix::testing::serve_status(302, "moved");
          moved.headers.emplace_back("Location", "/real/r.pmtiles");
          return moved;
        }
        return olvix::testing::serve_ranged(r, f.archive);
      },
      &f.ca);
  const Answer answer = f.download(tls);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(tls.requests(), 2);
  EXPECT_EQ(read_file(f.installed()), *f.archive);

  // A redirect to plain http is not followed.
  DownloadFixture g;
  LoopbackServer plain(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    if (r.path == "/maps/r-file.pmtiles") {
      HttpReply moved = olvix::testing::serve_status(302, "moved");
      moved.headers.emplace_back("Location", "http://127.0.0.1:1/elsewhere");
      return moved;
    }
    return olvix::testing::serve_ranged(r, g.archive);
  });
  const Answer refused = g.download(plain);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Ошибка связи с сервером: ")) << refused.error();
  EXPECT_FALSE(fs::exists(g.part()));
}

TEST(MapsDownload, UntrustedCertificateIsACommunicationError) {
  DownloadFixture f;
  LoopbackServer tls(LoopbackServer::Mode::https, ranged(f.archive), &f.ca);
  f.write_catalog();
  Network network = f.network({tls.base()});
  network.client.ca_file = std::nullopt;  // the system store does not know the test CA
  const Answer answer = maps_download(*f.maps, network, &f.sink, "r");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Ошибка связи с сервером: ")) << answer.error();
}

TEST(MapsDownload, RenameAndFolderFailures) {
  {
    DownloadFixture f;
    LoopbackServer server(LoopbackServer::Mode::http, ranged(f.archive));
    write_file(f.installed() / "keep", "a folder holds the installed name");
    const Answer answer = f.download(server);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Не удалось сохранить карту: ")) << answer.error();
    EXPECT_EQ(read_file(f.part()), *f.archive);  // kept for the next attempt
    EXPECT_TRUE(f.maps->downloads.empty());
  }
  {
    // The maps folder's place is taken by a file.
    NetFixture f;
    write_file(f.dir / "blocked", "a file");
    auto maps = Maps::open(std::nullopt, f.dir / "blocked" / "maps");
    const Answer answer = maps_download(*maps, f.network({"http://127.0.0.1:1"}), nullptr, "belgorod");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Не удалось создать каталог карт: ")) << answer.error();
  }
}

// Through an https proxy the proxy's "200 Connection established" comes first: the server's
// own 404 behind it must be the answer, and no part file may be made.
TEST(MapsDownload, ProxyConnectAnswerIsNotTheHead) {
  DownloadFixture f;
  LoopbackServer proxy(LoopbackServer::Mode::proxy, [](auto&) { return olvix::testing::serve_status(404, "none"); }, &f.ca);
  const char* before = std::getenv("https_proxy");
  const std::string saved = before ? before : "";
  setenv("https_proxy", proxy.base().c_str(), 1);
  f.write_catalog();
  const Answer answer = maps_download(*f.maps, f.network({"https://127.0.0.1:9"}), &f.sink, "r");
  if (before) setenv("https_proxy", saved.c_str(), 1);
  else unsetenv("https_proxy");
  EXPECT_EQ(proxy.requests(), 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Сервер ответил 404 Not Found на запрос карты.");
  EXPECT_FALSE(fs::exists(f.part()));
}

// ---- a server that cuts, lies about lengths and ranges, or never stops ----

const std::string cut_text = "Ошибка связи с сервером: сервер оборвал передачу, не прислав файл до конца." + kept_tail;
const std::string corrupt_text = "Файл карты пришёл повреждённым. Попробуйте скачать ещё раз.";

// A 206 of `body` from byte `from`, claiming that range (or `claimed` when given).
HttpReply partial(std::shared_ptr<const std::string> body, std::size_t from, std::optional<std::string> claimed = {}) {
  HttpReply r;
  r.status = 206;
  const std::string range = fmt::format("bytes {}-{}/{}", from, body->size() - 1, body->size());
  r.headers.emplace_back("Content-Range", claimed.value_or(range));
  r.shared = std::move(body);
  r.shared_offset = from;
  return r;
}

TEST(MapsDownload, ContentRangeStartTable) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"bytes 0-99/100", 0},
      {"bytes 100000-299999/300000", 100'000},
      {"bytes 5-5/*", 5},
      {"bytes 18446744073709551614-18446744073709551614/18446744073709551615", 18446744073709551614ull},
      {"bytes */300000", std::nullopt},
      {"bytes 10-5/100", std::nullopt},
      {"bytes 0-99/99", std::nullopt},
      {"bytes 0-99/", std::nullopt},
      {"bytes -5-99/100", std::nullopt},
      {"bytes 0-99", std::nullopt},
      {"items 0-99/100", std::nullopt},
      {"bytes  0-99/100", std::nullopt},
      {"bytes 0-18446744073709551616/*", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(content_range_start(c.value), c.want) << c.value;
}

TEST(MapsDownload, FaultyServerTable) {
  struct Case {
    const char* name;
    std::size_t kept;  // bytes of the archive in the part beforehand (0: no part)
    std::function<HttpReply(const std::shared_ptr<const std::string>& archive)> reply;
    std::string want_text;  // empty: installed
    // The part afterwards: its first bytes of the archive; nullopt: no part file.
    std::optional<std::size_t> want_part;
    bool size_zero = false;  // the catalog gives no size
  };
  auto full = [](const std::shared_ptr<const std::string>& a) {
    HttpReply r;
    r.shared = a;
    return r;
  };
  const std::vector<Case> cases = {
      {"no length, closed early", 0,
       [&](auto& a) {
         HttpReply r = full(a);
         r.content_length = false;
         r.close_after = 100'000;
         return r;
       },
       cut_text, 100'000},
      {"a short Content-Length", 0,
       [&](auto& a) {
         HttpReply r = full(a);
         r.length_header = "100000";
         return r;
       },
       cut_text, 100'000},
      {"a resumed body closed early without a length", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.content_length = false;
         r.close_after = 50'000;
         return r;
       },
       cut_text, 150'000},
      {"1 MiB more than the size", 0,
       [&](auto& a) {
         HttpReply r;
         r.body = *a + std::string(std::size_t{1} << 20, 'j');
         return r;
       },
       corrupt_text, std::nullopt},
      {"an endless body", 0,
       [&](auto& a) {
         HttpReply r = full(a);
         r.endless = true;
         return r;
       },
       corrupt_text, std::nullopt},
      {"an endless 206", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.endless = true;
         return r;
       },
       corrupt_text, std::nullopt},
      {"a 206 from byte 0 rewrites the part", 100'000, [&](auto& a) { return partial(a, 0); }, "", std::nullopt},
      {"a 206 from elsewhere", 100'000, [&](auto& a) { return partial(a, 50'000); },
       "Ошибка связи с сервером: сервер прислал не ту часть файла." + kept_tail, 100'000},
      {"a 206 past the kept bytes", 100'000, [&](auto& a) { return partial(a, 150'000); },
       "Ошибка связи с сервером: сервер прислал не ту часть файла." + kept_tail, 100'000},
      {"a 206 without Content-Range", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.headers.clear();
         return r;
       },
       "Ошибка связи с сервером: сервер прислал часть файла, не указав, какую." + kept_tail, 100'000},
      {"a 206 with a Content-Range of another form", 100'000,
       [&](auto& a) { return partial(a, 100'000, "bytes */300000"); },
       "Ошибка связи с сервером: сервер прислал часть файла, не указав, какую." + kept_tail, 100'000},
      {"a negative Content-Length", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.length_header = "-5";
         return r;
       },
       "Ошибка связи с сервером: сервер прислал ответ, который не удалось разобрать.", 100'000},
      {"a Content-Length that is no number", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.length_header = "many";
         return r;
       },
       "Ошибка связи с сервером: сервер прислал ответ, который не удалось разобрать.", 100'000},
      {"a 200 with no bytes keeps the part", 100'000, [&](auto&) { return olvix::testing::serve_status(200); },
       cut_text, 100'000},
      {"a 206 with no bytes", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.shared.reset();
         return r;
       },
       cut_text, 100'000},
      {"size 0: a 206 with no bytes", 100'000,
       [&](auto& a) {
         HttpReply r = partial(a, 100'000);
         r.shared.reset();
         return r;
       },
       cut_text, 100'000, true},
      {"size 0: a 200 with no bytes", 100'000, [&](auto&) { return olvix::testing::serve_status(200); }, cut_text,
       100'000, true},
      {"size 0: a resumed download installs", 100'000, [&](auto& a) { return partial(a, 100'000); }, "",
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    DownloadFixture f;
    if (c.size_zero) f.size_in_catalog = 0;
    if (c.kept) write_file(f.part(), f.archive->substr(0, c.kept));
    f.watch_disk();
    LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest&) { return c.reply(f.archive); });
    const auto started = std::chrono::steady_clock::now();
    const Answer answer = f.download(server);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s) << c.name;
    if (c.want_text.empty()) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(read_file(f.installed()), *f.archive) << c.name;
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), c.want_text) << c.name;
      EXPECT_FALSE(fs::exists(f.installed())) << c.name;
    }
    if (c.want_part) {
      EXPECT_EQ(read_file(f.part()), f.archive->substr(0, *c.want_part)) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(f.part())) << c.name;
    }
    // Progress never passes the total, and says what is on disk.
    const auto events = f.events();
    ASSERT_EQ(events.size(), f.on_disk.size()) << c.name;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto received = events[i]["received"].get<std::uint64_t>();
      if (!c.size_zero) {
        EXPECT_LE(received, f.archive->size()) << c.name;
      }
      EXPECT_EQ(received, f.on_disk[i]) << c.name << ", event " << i;
    }
    EXPECT_TRUE(f.maps->downloads.empty()) << c.name;
  }
}

TEST(MapsDownload, ABodyCutWithoutALengthResumesFromWhatCame) {
  DownloadFixture f;
  int calls = 0;
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
    if (calls++ == 0) {
      reply.content_length = false;
      reply.close_after = 120'000;
    }
    return reply;
  });
  const Answer cut = f.download(server);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), cut_text);
  const Answer resumed = f.download(server);
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(server.ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=120000-"}));
  EXPECT_EQ(read_file(f.installed()), *f.archive);
}

// A cancel is heard within half a second while the TLS handshake, the head or the body is
// awaited, with time-outs far longer than that.
TEST(MapsDownload, CancelIsHeardAtEveryStage) {
  struct Case {
    const char* stage;
    LoopbackServer::Mode mode;
    std::function<HttpReply(DownloadFixture&, const HttpRequest&)> reply;
    std::size_t part_after;
  };
  const Case cases[] = {
      {"handshake", LoopbackServer::Mode::silent, nullptr, 0},
      {"head", LoopbackServer::Mode::http,
       [](DownloadFixture& f, const HttpRequest&) {
         HttpReply r = olvix::testing::serve_status(200, *f.archive);
         r.stall_before_head = 20s;
         return r;
       },
       0},
      {"body", LoopbackServer::Mode::http,
       [](DownloadFixture& f, const HttpRequest& r) {
         HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
         reply.stall_after = 50'000;
         return reply;
       },
       50'000},
  };
  for (const auto& c : cases) {
    DownloadFixture f;
    LoopbackServer server(
        c.mode, c.reply ? olvix::testing::HttpHandler([&](const HttpRequest& r) { return c.reply(f, r); }) : nullptr,
        &f.ca);
    f.write_catalog();
    Network network = f.network({c.mode == LoopbackServer::Mode::silent
                                     ? fmt::format("https://127.0.0.1:{}", server.base().substr(server.base().rfind(':') + 1))
                                     : server.base()});
    network.client.connect_timeout = 30s;
    network.client.read_timeout = 30s;
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller([&] {
      std::this_thread::sleep_for(300ms);
      cancelled_at = std::chrono::steady_clock::now();
      maps_cancel(*f.maps, "r");
    });
    const Answer answer = maps_download(*f.maps, network, &f.sink, "r");
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    ASSERT_FALSE(answer) << c.stage;
    EXPECT_EQ(answer.error(), "Скачивание остановлено.") << c.stage;
    EXPECT_LT(ended - cancelled_at, 500ms) << c.stage;
    EXPECT_TRUE(f.maps->downloads.empty()) << c.stage;
    EXPECT_EQ(fs::exists(f.part()) ? fs::file_size(f.part()) : 0, c.part_after) << c.stage;
  }
}

TEST(MapsDownload, RemoveCancelsTheDownloadThenRemoves) {
  DownloadFixture f;
  write_file(f.installed(), olvix::testing::maps_region_archive("old"));
  f.maps->store->rescan();
  LoopbackServer server(LoopbackServer::Mode::http, [&](const HttpRequest& r) {
    HttpReply reply = olvix::testing::serve_ranged(r, f.archive);
    reply.stall_after = 50'000;
    return reply;
  });
  f.write_catalog();
  Network network = f.network({server.base()});
  network.client.read_timeout = 30s;
  std::optional<Answer> downloaded;
  std::thread download([&] { downloaded = maps_download(*f.maps, network, &f.sink, "r"); });
  for (int i = 0; i < 500 && f.sink.events().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(f.sink.events().empty());
  const auto started = std::chrono::steady_clock::now();
  const Answer removed = maps_remove(*f.maps, "r");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  download.join();
  ASSERT_TRUE(removed) << removed.error();
  const auto state = MapsFixture::state_json(removed);
  EXPECT_TRUE(state["installed"].empty());
  EXPECT_TRUE(state["downloading"].empty());
  EXPECT_FALSE(fs::exists(f.part()));
  EXPECT_FALSE(fs::exists(f.installed()));
  ASSERT_TRUE(downloaded);
  ASSERT_FALSE(*downloaded);
  EXPECT_EQ(downloaded->error(), "Скачивание остановлено.");
}

TEST(MapsHashes, ToHexAndFileDigests) {
  const std::uint8_t bytes[] = {0, 15, 16, 255};
  EXPECT_EQ(to_hex(bytes), "000f10ff");
  EXPECT_EQ(to_hex({}), "");
  olvix::testing::TempDir dir;
  write_file(dir / "empty", "");
  EXPECT_EQ(sha256_file(dir / "empty").value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  write_file(dir / "abc", "abc");
  EXPECT_EQ(sha256_file(dir / "abc").value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto missing = sha256_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (код ошибки 2)");
  EXPECT_TRUE(checksum_matches("ab", "AB"));
  EXPECT_FALSE(checksum_matches("ab", "abc"));
}

}  // namespace
}  // namespace olvix::app::commands::maps
