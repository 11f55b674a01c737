// The analysis's view of a survey's stored photos: each one on its flight, at its position.
#include "olvix/core/import.hpp"

#include <string>

#include "import/clock.hpp"
#include "olvix/core/store/names.hpp"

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
  std::uint64_t unusable = 0;
  for (const std::string& name : survey.photos) {
    const auto time = photos::time_from_name(name, *offset);
    if (!time) continue;
    // A hand-edited or copied survey.json may hold any text here. A name the photo address
    // would refuse can never be shown, and one holding "/" or NUL would point outside the
    // photos folder or pass for another photo (its last component, or the part before the
    // NUL), so it is not placed.
    if (!store::check_photo_name(name)) {
      ++unusable;
      continue;
    }
    fs::path path = *dir;
    path += fs::path::preferred_separator;
    path += name;
    timed.push_back({std::move(path), *time});
  }

  auto placement = photos::place(timed, flights);
  return PlacedPhotos{std::move(placement.placed), placement.unplaced.size() + unusable};
}

}  // namespace olvix::import
