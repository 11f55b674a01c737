// updater.hpp: the self-update: ask the maker's server for a newer version, fetch it, verify
// the maker's signature, and put it in place of the executable.
//
// Nothing is written before the signature checks out, and the executable is replaced by one
// rename, so a failure at any step leaves the installed program as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace olvix::app {

struct UpdaterSettings {
  std::string endpoint;        // HTTPS address of the manifest
  std::string pubkey;          // base64 of the two-line minisign public key file; empty: no updates
  std::string current_version = "0.1.1";
  std::string target = "linux-x86_64";  // the key of `platforms` for this build
  std::optional<std::filesystem::path> ca_bundle;  // tests only; else the system store
  long connect_timeout_s = 15;
  long low_speed_timeout_s = 30;  // a transfer slower than 1 byte/s for this long fails
};

// An update the manifest offered.
struct Update {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // the .minisig file's text (base64 in the manifest, decoded here)
};

inline constexpr std::size_t manifest_limit = 1 << 20;

// Semantic versions: -1, 0, 1; none when either is no version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Reads a manifest and picks the target's artifact; none when not newer than `current`.
std::expected<std::optional<Update>, std::string> read_manifest(std::string_view text, const UpdaterSettings& settings);

// Manifest from the endpoint. A build without a key accepts no update, so it offers none and
// asks no server.
std::expected<std::optional<Update>, std::string> check_for_update(const UpdaterSettings& settings);

// Download events as the page's updater expects them.
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// The artifact's bytes, their signature verified against the key.
std::expected<std::vector<std::uint8_t>, std::string> download_update(const UpdaterSettings& settings,
                                                                      const Update& update,
                                                                      const DownloadProgress& events);

// Writes the bytes to a temporary file beside the executable, syncs it and renames it over.
std::expected<void, std::string> install_update(const std::filesystem::path& executable,
                                                std::span<const std::uint8_t> bytes);

// What the last check offered and the bytes fetched for it, shared by the updater's calls from
// any thread. Each check forgets both before it asks, so after a failed check nothing is left
// to download or install.
class UpdateOffer {
 public:
  std::expected<std::optional<Update>, std::string> check(const UpdaterSettings& settings);
  // Fetches and verifies the offered update; kept only if no check came in between.
  std::expected<void, std::string> download(const UpdaterSettings& settings, const DownloadProgress& events);
  std::expected<void, std::string> install(const std::filesystem::path& executable);

 private:
  std::mutex mutex_;
  std::optional<Update> pending_;
  std::optional<std::vector<std::uint8_t>> downloaded_;
  std::uint64_t checks_ = 0;
};

}  // namespace olvix::app
