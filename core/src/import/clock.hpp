// clock.hpp: which device clock offset a survey's photo names are read with.
#pragma once

#include <cstdint>

#include "olvix/core/store/error.hpp"
#include "olvix/core/store/records.hpp"

namespace olvix::import::detail {

// Seconds east of UTC from the profile snapshot of the survey's first flight, or from the
// built-in profile when it has none. Photos carry no device of their own, so the first log's
// device stands for the camera's clock. An offset outside -1439..1439 minutes is `invalid`
// with the readers' text.
store::Result<std::int32_t> photo_clock_offset(const store::Survey& survey);

}  // namespace olvix::import::detail
