// state.hpp: the application state every store command shares, with its process-wide writer lock.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "olvix/core/store/store.hpp"

namespace olvix::app {

// Created once at start-up and kept until the process ends; no field changes after creation,
// so every thread reads it without locking. `lock` serialises the writers of the store and of
// prefs.json (the table of who holds it for how long lives with the command bodies).
struct AppState {
  store::Store store;
  std::filesystem::path prefs_path;
  std::mutex lock;

  // Opens <data dir>/store (creating folders only) and notes <data dir>/prefs.json, which is
  // not touched. A failure is the store error's display text ("Ошибка доступа к хранилищу: …").
  static std::expected<std::unique_ptr<AppState>, std::string> new_(const std::filesystem::path& data_dir);
};

}  // namespace olvix::app
