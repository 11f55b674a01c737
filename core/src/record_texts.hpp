// record_texts.hpp: the fixed Russian texts of the records layer, in one place for review.
#pragma once

#include <string_view>

namespace olvix::texts {

// {} is the offset in minutes, a signed decimal integer.
inline constexpr std::string_view bad_device_offset = "Неверный часовой пояс прибора: {} мин.";
// {} is the system's description of the failure.
inline constexpr std::string_view track_unreadable = "Файл не читается: {}";
inline constexpr std::string_view track_too_many_positions = "В файле больше 16 777 216 точек — разделите его на части.";

}  // namespace olvix::texts
