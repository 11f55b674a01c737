#include "olvix/app/state.hpp"

namespace olvix::app {

std::expected<std::unique_ptr<AppState>, std::string> AppState::new_(const std::filesystem::path& data_dir) {
  auto store = store::Store::open(data_dir / "store");
  if (!store) return std::unexpected(std::move(store).error().text);
  auto state = std::unique_ptr<AppState>(new AppState{std::move(*store), data_dir / "prefs.json", {}});
  return state;
}

}  // namespace olvix::app
