// The analysis's view of a survey's stored photos: each one on its flight, at its position.
#include "olvix/core/import.hpp"

#include <string>

#include "import/clock.hpp"

namespace olvix::import {
namespace fs = std::filesystem;

store::Result<PlacedPhotos> placed_photos(const store::Store& store, const store::Survey& survey,
                                          std::span<const devices::Flight> flights) {
  const auto offset = detail::photo_clock_offset(survey);
  if (!offset) return std::unexpected(offset.error());
  auto dir = store.photos_dir(survey);
  if (!dir) return std::unexpected(std::move(dir).error());

  std::vector<photos::Photo> timed;
  timed.reserve(survey.photos.size());
  for (const std::string& name : survey.photos) {
    const auto time = photos::time_from_name(name, *offset);
    if (!time) continue;
    // Joined as one component, as the photo loader joins it: a hand-edited name that looks
    // absolute must not turn into a path outside the photos folder.
    fs::path path = *dir;
    path += fs::path::preferred_separator;
    path += name;
    timed.push_back({std::move(path), *time});
  }

  auto placement = photos::place(timed, flights);
  return PlacedPhotos{std::move(placement.placed), placement.unplaced.size()};
}

}  // namespace olvix::import
