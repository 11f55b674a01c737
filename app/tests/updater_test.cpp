// The self-update: version order, manifest forms, download against a loopback HTTPS server,
// signature checks before anything is written, and the install by rename.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "olvix/app/updater.hpp"
#include "support/shell_https_server.hpp"
#include "support/shell_minisign.hpp"
#include "support/temp_dir.hpp"

namespace olvix::app {
namespace {

TEST(VersionOrder, FollowsSemanticVersions) {
  struct Case {
    std::string_view a, b;
    std::optional<int> order;
  };
  const Case cases[] = {
      {"0.1.2", "0.1.1", 1}, {"0.1.1", "0.1.1", 0}, {"0.1.0", "0.1.1", -1}, {"0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1}, {"0.1.10", "0.1.9", 1}, {"v0.1.2", "0.1.1", 1}, {"0.1.1+build7", "0.1.1", 0},
      {"0.1.2-beta.1", "0.1.1", 1}, {"0.1.1-beta.1", "0.1.1", -1}, {"0.1.1-alpha", "0.1.1-beta", -1},
      {"0.1.1-beta.2", "0.1.1-beta.11", -1}, {"0.1.1-1", "0.1.1-alpha", -1}, {"0.1.1-alpha", "0.1.1-alpha.1", -1},
      {"0.1", "0.1.1", std::nullopt}, {"0.1.1.1", "0.1.1", std::nullopt}, {"01.1.1", "0.1.1", std::nullopt},
      {"", "0.1.1", std::nullopt}, {"a.b.c", "0.1.1", std::nullopt}, {"0.1.1-", "0.1.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Manifest, ReadsBothFormsAndRefusesTheRest) {
  UpdaterSettings settings;
  const std::string sig = testing::base64_of("untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n");
  auto platforms = R"({"version":"0.2.0","notes":"Исправления","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"https://h/u.bin","signature":")" + sig + R"("}}})";
  auto m = read_manifest(platforms, settings);
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(*m);
  EXPECT_EQ((*m)->version, "0.2.0");
  EXPECT_EQ((*m)->current_version, "0.1.1");
  EXPECT_EQ((*m)->notes, "Исправления");
  EXPECT_EQ((*m)->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ((*m)->url, "https://h/u.bin");
  EXPECT_TRUE((*m)->signature.starts_with("untrusted comment: x\n"));

  auto top = read_manifest(R"({"version":"v0.1.2","url":"https://h/t.bin","signature":")" + sig + R"("})", settings);
  ASSERT_TRUE(top && *top);
  EXPECT_EQ((*top)->version, "0.1.2");
  EXPECT_FALSE((*top)->notes);

  for (std::string_view same : {R"({"version":"0.1.1"})", R"({"version":"0.0.9","url":"http://x"})"}) {
    auto none = read_manifest(same, settings);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
  }
  struct Bad {
    std::string text;
    std::string_view word;
  };
  const Bad bad[] = {
      {"", "JSON"},
      {"[1]", "object"},
      {R"({"notes":"x"})", "version"},
      {R"({"version":"soon"})", "version"},
      {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://h","signature":"x"}}})", "platforms"},
      {R"({"version":"0.2.0","platforms":[]})", "platforms"},
      {R"({"version":"0.2.0"})", "platforms"},
      {R"({"version":"0.2.0","url":"http://h/u.bin","signature":")" + sig + R"("})", "HTTPS"},
      {R"({"version":"0.2.0","url":"https://h/u.bin","signature":"@@@"})", "signature"},
      {std::string(manifest_limit + 1, ' '), "larger"},
  };
  for (const auto& b : bad) {
    auto r = read_manifest(b.text, settings);
    ASSERT_FALSE(r) << b.text.substr(0, 80);
    EXPECT_NE(r.error().find(b.word), std::string::npos) << r.error();
  }
}

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    certificates = testing::make_test_certificates(dir / "tls");
    server = std::make_unique<testing::HttpsServer>(certificates);
    keys = testing::make_minisign_keys(dir / "keys", "maker");
    settings.endpoint = server->url("/api/olvix/updates/latest.json");
    settings.pubkey = keys.public_base64;
    settings.ca_bundle = certificates.ca;
    settings.connect_timeout_s = 5;
    settings.low_speed_timeout_s = 5;
    executable = dir / "bin" / "corvanti-olvix";
    testing::write_file(executable, "old program");
    chmod(executable.c_str(), 0755);
    artifact = std::string("new program ") + std::string(200000, 'n');
    testing::write_file(dir / "artifact.bin", artifact);
  }

  void offer(const std::string& url, const std::string& signature_file) {
    server->route("/api/olvix/updates/latest.json",
                  R"({"version":"0.2.0","notes":"n","platforms":{"linux-x86_64":{"url":")" + url +
                      R"(","signature":")" + testing::base64_of(signature_file) + R"("}}})");
  }

  std::vector<std::string> events;
  DownloadProgress recorder() {
    return DownloadProgress{
        [this](std::optional<std::uint64_t> n) { events.push_back("Started " + (n ? std::to_string(*n) : "null")); },
        [this](std::uint64_t n) { events.push_back("Progress " + std::to_string(n)); },
        [this] { events.push_back("Finished"); }};
  }

  testing::TempDir dir;
  testing::TestCertificates certificates;
  std::unique_ptr<testing::HttpsServer> server;
  testing::MinisignKeys keys;
  UpdaterSettings settings;
  std::filesystem::path executable;
  std::string artifact;
};

TEST_F(Updater, ChecksDownloadsVerifiesAndInstalls) {
  server->route("/files/update.bin", artifact);
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  auto update = check_for_update(settings);
  ASSERT_TRUE(update) << update.error();
  ASSERT_TRUE(*update);
  EXPECT_EQ((*update)->version, "0.2.0");
  auto bytes = download_update(settings, **update, recorder());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), artifact.size());
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "Started " + std::to_string(artifact.size()));
  EXPECT_EQ(events.back(), "Finished");
  std::uint64_t received = 0;
  for (const auto& e : events)
    if (e.starts_with("Progress ")) received += std::stoull(e.substr(9));
  EXPECT_EQ(received, artifact.size());
  ASSERT_TRUE(install_update(executable, *bytes));
  EXPECT_EQ(testing::read_file(executable), artifact);
  struct stat st {};
  ASSERT_EQ(stat(executable.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(executable.parent_path()), {}), 1);
}

TEST_F(Updater, WithoutALengthStartedSaysNull) {
  server->route("/files/update.bin", artifact, 200, false);
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin", true));
  auto update = check_for_update(settings);
  ASSERT_TRUE(update && *update);
  ASSERT_TRUE(download_update(settings, **update, recorder()));
  EXPECT_EQ(events.front(), "Started null");
}

TEST_F(Updater, ABadSignatureLeavesTheProgramAsItWas) {
  std::string tampered = artifact;
  tampered[5] ^= 0x20;
  server->route("/files/update.bin", tampered);
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  auto update = check_for_update(settings);
  ASSERT_TRUE(update && *update);
  auto bytes = download_update(settings, **update, recorder());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("signature"), std::string::npos) << bytes.error();
  EXPECT_EQ(testing::read_file(executable), "old program");

  // Signed by someone else.
  auto other = testing::make_minisign_keys(dir / "keys", "other");
  server->route("/files/update.bin", artifact);
  offer(server->url("/files/update.bin"), testing::minisign_sign(other, dir / "artifact.bin"));
  update = check_for_update(settings);
  ASSERT_TRUE(update && *update);
  bytes = download_update(settings, **update, recorder());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("signature"), std::string::npos) << bytes.error();
  EXPECT_EQ(testing::read_file(executable), "old program");
}

TEST_F(Updater, RefusesPlainHttpArtifacts) {
  offer("http://127.0.0.1:" + std::to_string(server->port()) + "/files/update.bin",
        testing::minisign_sign(keys, dir / "artifact.bin"));
  auto update = check_for_update(settings);
  ASSERT_FALSE(update);
  EXPECT_NE(update.error().find("HTTPS"), std::string::npos) << update.error();
  // Even an Update made by hand is refused before any request.
  Update by_hand{"0.2.0", "0.1.1", {}, {}, "http://127.0.0.1/x", testing::minisign_sign(keys, dir / "artifact.bin")};
  int before = server->requests();
  auto bytes = download_update(settings, by_hand, recorder());
  ASSERT_FALSE(bytes);
  EXPECT_EQ(server->requests(), before);
  EXPECT_EQ(testing::read_file(executable), "old program");
}

TEST_F(Updater, NetworkFailuresSayConnectOrNetwork) {
  settings.endpoint = "https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/api/olvix/updates/latest.json";
  auto closed = check_for_update(settings);
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().find("connect"), std::string::npos) << closed.error();
  // A server whose certificate the system does not trust is a network failure too.
  settings.endpoint = server->url("/api/olvix/updates/latest.json");
  settings.ca_bundle.reset();
  auto untrusted = check_for_update(settings);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("network"), std::string::npos) << untrusted.error();
  settings.endpoint = "http://127.0.0.1/api/olvix/updates/latest.json";
  EXPECT_FALSE(check_for_update(settings));
}

TEST_F(Updater, ServerStatusesAndOversizedManifests) {
  server->route("/api/olvix/updates/latest.json", "", 204);
  auto none = check_for_update(settings);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  server->route("/api/olvix/updates/latest.json", "oops", 500);
  auto failed = check_for_update(settings);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("500"), std::string::npos);
  server->route("/api/olvix/updates/latest.json", std::string(manifest_limit + 10, ' '));
  auto large = check_for_update(settings);
  ASSERT_FALSE(large);
  EXPECT_NE(large.error().find("larger"), std::string::npos) << large.error();
}

TEST_F(Updater, AnUnwritableFolderChangesNothing) {
  // A "folder" that is a plain file cannot take the temporary file, whoever runs the test.
  testing::write_file(dir / "not-a-folder", "x");
  auto r = install_update(dir / "not-a-folder" / "corvanti-olvix", std::span<const std::uint8_t>());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("not writable"), std::string::npos) << r.error();
  EXPECT_EQ(testing::read_file(dir / "not-a-folder"), "x");
  if (geteuid() != 0) {
    chmod(executable.parent_path().c_str(), 0555);
    const std::uint8_t b[] = {1, 2, 3};
    EXPECT_FALSE(install_update(executable, b));
    chmod(executable.parent_path().c_str(), 0755);
    EXPECT_EQ(testing::read_file(executable), "old program");
  }
}

// A build without the maker's key: a correctly signed update is never offered, and even one
// handed over directly is not fetched.
TEST_F(Updater, WithoutAKeyNoUpdateIsAccepted) {
  server->route("/files/update.bin", artifact);
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  ASSERT_TRUE(check_for_update(settings).value());  // offered with the key
  settings.pubkey.clear();
  int before = server->requests();
  auto none = check_for_update(settings);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  Update offered{"0.2.0", "0.1.1", {}, {}, server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin")};
  auto bytes = download_update(settings, offered, recorder());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().find("no update key"), std::string::npos) << bytes.error();
  EXPECT_EQ(server->requests(), before);
  UpdateOffer session;
  auto checked = session.check(settings);
  ASSERT_TRUE(checked);
  EXPECT_FALSE(*checked);
  EXPECT_FALSE(session.download(settings, recorder()));
  EXPECT_FALSE(session.install(executable));
  EXPECT_EQ(testing::read_file(executable), "old program");
}

// What a check offered is forgotten by the next check, a failed one included: nothing of the
// old offer can be downloaded or installed after it.
TEST_F(Updater, AFailedCheckLeavesNothingToDownloadOrInstall) {
  server->route("/files/update.bin", artifact);
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  UpdateOffer session;
  auto first = session.check(settings);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error());
  server->route("/api/olvix/updates/latest.json", "oops", 500);
  ASSERT_FALSE(session.check(settings));
  auto download = session.download(settings, recorder());
  ASSERT_FALSE(download);
  EXPECT_EQ(download.error(), "no update to download");

  // Downloaded, then a failed check: nothing left to install.
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  ASSERT_TRUE(session.check(settings).value());
  ASSERT_TRUE(session.download(settings, recorder()));
  server->route("/api/olvix/updates/latest.json", "oops", 500);
  ASSERT_FALSE(session.check(settings));
  auto install = session.install(executable);
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "no update downloaded to install");
  EXPECT_EQ(testing::read_file(executable), "old program");

  // And the plain road still installs.
  offer(server->url("/files/update.bin"), testing::minisign_sign(keys, dir / "artifact.bin"));
  ASSERT_TRUE(session.check(settings).value());
  ASSERT_TRUE(session.download(settings, recorder()));
  ASSERT_TRUE(session.install(executable));
  EXPECT_EQ(testing::read_file(executable), artifact);
}

// The installed file keeps the old one's permission bits only, never setuid, setgid or
// sticky, and is always runnable by its owner.
TEST_F(Updater, InstallKeepsOnlyThePermissionBits) {
  struct Case {
    mode_t old_mode, new_mode;
  };
  const Case cases[] = {{0755, 0755}, {06755, 0755}, {07775, 0775}, {04700, 0700}, {0644, 0744}, {01600, 0700}};
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  for (const Case& c : cases) {
    testing::write_file(executable, "old program");
    ASSERT_EQ(chmod(executable.c_str(), c.old_mode), 0);
    struct stat before {};
    ASSERT_EQ(stat(executable.c_str(), &before), 0);
    ASSERT_TRUE(install_update(executable, bytes));
    struct stat st {};
    ASSERT_EQ(stat(executable.c_str(), &st), 0);
    // Whatever of the special bits chmod let through, none comes along.
    EXPECT_EQ(st.st_mode & 07777, c.new_mode) << std::oct << c.old_mode << " (was " << (before.st_mode & 07777) << ")";
  }
}

}  // namespace
}  // namespace olvix::app
