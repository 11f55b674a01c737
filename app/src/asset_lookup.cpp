#include "olvix/app/asset_lookup.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <brotli/decode.h>

#include "olvix/core/text.hpp"

namespace olvix::app {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

const Asset* exact(std::span<const Asset> table, std::string_view path) {
  // The table is sorted by path; a stand-in table of a few rows may not be, so fall back.
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  if (it != table.end() && it->path == path) return &*it;
  for (const auto& asset : table)
    if (asset.path == path) return &asset;
  return nullptr;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    int high = hex_digit(raw[i + 1]);
    int low = hex_digit(raw[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!text::is_valid_utf8(out) || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

const Asset* find_asset(std::span<const Asset> table, std::string_view raw_path) {
  auto decoded = percent_decode(raw_path);
  if (decoded) {
    std::string_view path = *decoded;
    if (ends_with(path, "/")) path.remove_suffix(1);
    if (const Asset* a = exact(table, path)) return a;
    std::string candidate(path);
    if (const Asset* a = exact(table, candidate + ".html")) return a;
    if (const Asset* a = exact(table, candidate + "/index.html")) return a;
  }
  return exact(table, "/index.html");
}

std::string_view content_type(std::string_view path, std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= png.size() && std::equal(png.begin(), png.end(), bytes.begin())) return "image/png";
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return "image/jpeg";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> by_extension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".pbf", "application/x-protobuf"},
      {".md", "text/markdown"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
  }};
  for (const auto& [extension, type] : by_extension)
    if (ends_with(path, extension)) return type;
  return "application/octet-stream";
}

std::expected<std::vector<std::uint8_t>, std::string> decompress(std::span<const std::uint8_t> brotli) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected(std::string("Brotli: no memory for the decoder"));
  std::vector<std::uint8_t> out(std::max<std::size_t>(brotli.size() * 4, 4096));
  std::size_t available_in = brotli.size();
  const std::uint8_t* next_in = brotli.data();
  std::size_t produced = 0;
  for (;;) {
    std::size_t available_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      out.resize(produced);
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::unexpected(std::string("Brotli: the file is cut short"));
    return std::unexpected(std::string("Brotli: ") +
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

std::expected<AssetResponse, std::string> serve_asset(std::span<const Asset> table, std::string_view raw_path) {
  const Asset* asset = find_asset(table, raw_path);
  if (!asset) return std::unexpected(std::string("the page has no start file /index.html"));
  auto body = decompress(asset->brotli);
  if (!body) return std::unexpected(std::string(asset->path) + ": " + body.error());
  AssetResponse response{asset->path, content_type(asset->path, *body), std::move(*body)};
  return response;
}

}  // namespace olvix::app
