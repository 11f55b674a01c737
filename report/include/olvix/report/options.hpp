// options.hpp: the user's options for one act, read from the report commands' argument.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/prefs.hpp"

namespace olvix::report::build {

// Fields in the order of the array form. Texts are kept as received; the act trims them.
struct ReportOptions {
  std::string number;                    // empty: an act without a number
  std::string place;                     // printed on the date line
  std::optional<datetime::Date> date;    // none: today at the display offset
  prefs::Requisites requisites;          // for this act only
  bool cards = true;                     // the section of hotspot cards
  std::uint64_t max_cards = 10;          // 0 acts as 1
  friend bool operator==(const ReportOptions&, const ReportOptions&) = default;
};

// Reads the options from an already parsed value: an object (every key optional, unknown keys
// ignored) or an array of up to six values in field order. Refused, with the reader's
// message: any other type, null for anything but `date`, a date that is not a real calendar
// date spelled YYYY-MM-DD, a `max_cards` not spelled as a non-negative integer, a seventh
// array value. The command layer turns a refusal into its argument refusal.
std::expected<ReportOptions, std::string> read_options(const json::Value& value);

}  // namespace olvix::report::build
