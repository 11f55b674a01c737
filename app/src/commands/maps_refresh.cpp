// maps_refresh.cpp: the catalog refresh from the map server.
#include <fmt/format.h>

#include "answers.hpp"
#include "plain_write.hpp"
#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/app/commands/maps_client.hpp"
#include "olvix/core/text.hpp"

namespace olvix::app::commands::maps {

namespace {

constexpr std::string_view unexpected_catalog = "Сервер вернул неожиданный перечень карт.";

}  // namespace

Answer maps_refresh_catalog(Maps& maps, const Network& network) {
  auto client = Client::make(network.client);
  if (!client) return message(client.error());
  std::string last(empty_servers_text);
  for (const auto& base : network.servers) {
    std::string body;
    bool too_large = false;
    Handlers handlers;
    handlers.on_head = [](const Head& head) { return head.status >= 200 && head.status <= 299; };
    handlers.on_piece = [&](std::span<const char> piece) {
      // The catalog is a few tens of kilobytes; a larger answer is none of ours, and an
      // endless body must not fill the memory.
      if (piece.size() > max_server_catalog_bytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(piece.data(), piece.size());
      return true;
    };
    const Outcome outcome = client->get(base + "/maps/regions.json", std::nullopt, handlers);
    if (!outcome.head) {
      last = network_message(outcome);
      continue;
    }
    if (outcome.status < 200 || outcome.status > 299) {
      last = fmt::format("Сервер ответил {} на запрос перечня карт.", status_text(outcome.status));
      continue;
    }
    // This base answered; no other is tried, whatever happens next.
    if (too_large) return message(std::string(unexpected_catalog));
    if (!outcome.ok()) return message(network_message(outcome));
    std::string text = text::lossy_utf8(body);
    // Replacement characters are longer than the bytes they stand for; the stored text must
    // still be one that load_catalog reads.
    if (text.size() > max_server_catalog_bytes) return message(std::string(unexpected_catalog));
    auto catalog = read_catalog(text);
    if (!catalog) return message(std::string(unexpected_catalog));
    for (const auto& region : catalog->regions)
      if (!is_plain_file_name(region.id)) return message(std::string(unexpected_catalog));
    // A plain write: catalog.json is a cache of the server's answer, and a half-written one
    // only reads as no stored catalog.
    if (auto written = write_whole(maps.store->folder() / "catalog.json", text); !written)
      return message(fmt::format("Не удалось сохранить перечень карт: {}", system_text(written.error())));
    maps.catalog.replaced(std::move(text), std::move(*catalog));
    return maps_state(maps);
  }
  return message(std::move(last));
}

}  // namespace olvix::app::commands::maps
