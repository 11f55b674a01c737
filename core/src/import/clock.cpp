#include "import/clock.hpp"

#include "olvix/core/devices/profile.hpp"

namespace olvix::import::detail {

store::Result<std::int32_t> photo_clock_offset(const store::Survey& survey) {
  const auto offset = survey.flights.empty() ? devices::offset(devices::DeviceProfile::blv_ch4_400())
                                             : devices::offset(survey.flights.front().profile);
  if (!offset) return std::unexpected(store::StoreError::invalid(offset.error()));
  return *offset;
}

}  // namespace olvix::import::detail
