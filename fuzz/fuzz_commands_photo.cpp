// The `photo` scheme on arbitrary request paths over a real temporary store: an answer is the
// bare 404 or a file of the survey's photos folder with exactly its two headers, never a file
// from anywhere else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "olvix/app/commands/survey.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/store/files.hpp"

namespace {

namespace fs = std::filesystem;

struct PhotoStore {
  fs::path root = fs::temp_directory_path() / ("olvix-fuzz-photo-" + std::to_string(::getpid()));
  std::unique_ptr<olvix::app::AppState> state;
  std::set<std::string> photos;  // every body a 200 may carry

  PhotoStore() {
    state = std::move(*olvix::app::AppState::new_(root));
    auto& store = state->store;
    // Fixed ids, so that the seeds name them: the scheme never reads survey.json.
    const fs::path folder = store.photo_path("o1", "s1", "x").value().parent_path();
    for (const char* name : {"IMG_1.jpg", "A.jpg", "%41", "x y.jpg", "\xEF\xBF\xBD.jpg", "empty"}) {
      const std::string body = std::string("photo ") + name;
      (void)olvix::store::write_file_atomic(folder / name, body == "photo empty" ? "" : body);
      photos.insert(body == "photo empty" ? "" : body);
    }
    // Outside the photos folder: never to be served.
    (void)olvix::store::write_file_atomic(root / "secret.jpg", "secret");
    (void)olvix::store::write_file_atomic(folder.parent_path() / "secret.jpg", "secret");
    // Nor through a link inside the photos folder.
    std::error_code ec;
    fs::create_symlink(root / "secret.jpg", folder / "link.jpg", ec);
  }
  ~PhotoStore() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PhotoStore store;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto response = olvix::app::commands::survey::photo_response(*store.state, path);
  if (response.status == 404) {
    if (!response.headers.empty() || !response.body.empty() || response.file) std::abort();
    return 0;
  }
  if (response.status != 200 || response.headers.size() != 2 || response.headers[0].first != "Content-Type")
    std::abort();
  if (!response.body.empty()) std::abort();  // photos are streamed from their file
  const auto body = olvix::app::read_served(response.file);
  if (!body || !store.photos.contains(std::string(body->begin(), body->end()))) std::abort();
  return 0;
}
