// format.hpp: how the act prints measured numbers, coordinates, dates, times and missing values.
//
// Nothing here fails: NaN prints "NaN", infinities "inf" and "-inf", and every instant is
// printed at a fixed offset east of UTC without daylight-saving rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvix/core/datetime.hpp"
#include "olvix/report/model.hpp"

namespace olvix::report::build {

// The mark of a missing value, U+2014.
inline constexpr std::string_view missing = "\u2014";

// Fixed-point with `decimals` digits, rounded half to even from the float's exact value,
// integer digits grouped by three with U+00A0, decimal comma: num(-1234.5, 1) is "-1 234,5".
// At most 1074 decimals are written, all a double can hold; a larger count gives that many.
std::string num(double value, std::size_t decimals);
// A threshold of the act's criteria: a whole value as num(value, 0); otherwise the fewest
// decimals, up to three, that give the value back (2.5 is "2,5", 0.25 is "0,25"), so the act
// never names a criterion other than the one applied.
std::string criterion(double value);
// Six decimals with a decimal point and no grouping, as coordinates are written: 55.751244.
std::string coordinate(double degrees);

// The display offset in seconds: minutes × 60 when that is less than a whole day, else 3 hours.
std::int32_t offset_seconds(std::int32_t minutes);
// The label of the offset actually applied: "МСК" for 180 minutes and for the 3-hour fallback,
// else "UTC" with the signed hours in shortest form (UTC+0, UTC-1.5, UTC+5.5).
std::string zone_label(std::int32_t minutes);

// DD.MM.YYYY of the instant shifted by the offset, or of a calendar date as it is.
std::string short_date(const datetime::Instant& instant, std::int32_t offset_seconds);
std::string short_date(const datetime::Date& date);
// HH:MM:SS of the shifted instant; a fraction of a second is dropped.
std::string clock_time(const datetime::Instant& instant, std::int32_t offset_seconds);
// «05» марта 2026 г.
std::string long_date(const datetime::Date& date);
// The calendar date of the shifted instant.
datetime::Date local_date(const datetime::Instant& instant, std::int32_t offset_seconds);

// The text with Unicode White_Space trimmed from both ends (invalid UTF-8 repaired first).
std::string trimmed(std::string_view text);
// The trimmed text, or "—" when nothing is left.
std::string or_missing(std::string_view text);

// An image of the act from JPEG bytes, sized by their frame header; nothing when the bytes are
// absent or not a readable JPEG. The buffer is shared, never copied.
std::optional<model::Image> image(model::Bytes bytes, std::string_view source);

}  // namespace olvix::report::build
