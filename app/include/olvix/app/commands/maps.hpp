// maps.hpp: the maps state of the application, the `pmt` scheme body and the map commands.
//
// `Maps` holds the store of installed regions, the catalog in force and the running downloads
// (region id to cancel flag) with the imports under way, the last two behind one mutex that is
// never held across a file or network operation. The six commands answer `MapsState` (see maps_catalog.hpp) or one text;
// `maps_cancel` answers nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/command.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/maps/store.hpp"

namespace olvix::app::commands::maps {

using olvix::maps::store::MapStore;

// The installed regions, the catalog in force and the running downloads.
struct Maps {
  std::unique_ptr<MapStore> store;
  mutable CatalogCache catalog;
  mutable std::mutex downloads_mutex;
  // Told whenever an id leaves `downloads`, for a removal that waits for its download to end.
  std::condition_variable download_ended;
  // Region id → cancel flag, from the start to the end of each download.
  std::map<std::string, std::shared_ptr<std::atomic<bool>>, std::less<>> downloads;
  // Region id → imports between forgetting the region and renaming its copy into place, so a
  // download and an import of one region never share the part file.
  std::map<std::string, int, std::less<>> imports;

  // Never fails: without a data folder the maps folder lies in the temporary directory.
  static std::unique_ptr<Maps> new_(const std::optional<std::filesystem::path>& resource_dir,
                                    const std::optional<std::filesystem::path>& data_dir);
  // The same with the base map and the maps folder given directly (tests, benchmarks).
  static std::unique_ptr<Maps> open(const std::optional<std::filesystem::path>& overview_path,
                                    const std::filesystem::path& folder);
};

// How the client talks to the map server; tests shorten the time-outs and trust their own CA.
struct ClientOptions {
  std::optional<std::filesystem::path> ca_file;  // none: the system's certificate store
  std::chrono::milliseconds connect_timeout{15'000};
  // For each wait for data: the head, then every further piece of the body.
  std::chrono::milliseconds read_timeout{60'000};
};

// Where the map server lives and how the client talks to it.
struct Network {
  std::vector<std::string> servers;  // base origins, tried in order
  ClientOptions client;

  // The build's MAP_SERVERS with the production client settings.
  static const Network& configured();
};

// The body of the `pmt` scheme, given the request's raw (not percent-decoded) path.
SchemeResponse tile_response(const Maps& maps, std::string_view raw_path);

// The command bodies, arguments decoded.
Answer maps_state(const Maps& maps);
Answer maps_remove(Maps& maps, std::string_view id);
void maps_cancel(Maps& maps, std::string_view id);
Answer maps_refresh_catalog(Maps& maps, const Network& network);
Answer maps_download(Maps& maps, const Network& network, EventSink* events, std::string_view id);
Answer maps_import(Maps& maps, std::span<const std::string> paths);

// The rows of maps_state, maps_remove, maps_cancel, maps_refresh_catalog, maps_download and
// maps_import.
std::span<const Command> table();

}  // namespace olvix::app::commands::maps
