// time_pattern.hpp: reads and writes naive date-times by strftime-style patterns.
//
// A log's time column is described by a pattern such as "%d.%m.%Y %H:%M:%S". The pattern is
// compiled once per file and then matched against every cell; the whole cell must match.
//
// Conversions (all numbers ASCII digits):
//   %Y  year: 1 to 4 digits ("99" is the year 99), or a sign and 1 to 6 digits ("+12024")
//   %y  two-digit year, 1 or 2 digits: 00-69 are 2000-2069, 70-99 are 1970-1999
//   %m %d %H %M %S  month, day, hour (0-23), minute, second (60 is a leap second); 1 or 2 digits
//   %e  day, optionally led by a blank; %I hour 1-12 with %p AM/PM (either letter case)
//   %b %h %B  English month name, abbreviated or full, either letter case
//   %f  a fraction of a second: 1 to 9 digits ("5" is half a second)
//   %3f %6f %9f  exactly 3, 6 or 9 fraction digits; %.f an optional "." and 1 to 9 digits;
//   %.3f %.6f %.9f  "." and exactly 3, 6 or 9 digits
//   %T = %H:%M:%S, %R = %H:%M, %F = %Y-%m-%d, %D = %m/%d/%y, %n %t white space, %% a percent sign
// White space in the pattern matches one or more white space characters; everything else
// matches itself exactly. A pattern needs a year, a month, a day, an hour and a minute; the
// seconds default to 0. A field given twice must read the same value both times.
//
// An unknown conversion or a pattern lacking a field gives an invalid pattern, which matches
// nothing; the text is never an error, only a miss.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"

namespace olvix::datetime {

// The years a pattern reads; wide enough for any log and far inside what Instant holds.
constexpr std::int32_t min_pattern_year = -262143;
constexpr std::int32_t max_pattern_year = 262142;

class Pattern {
 public:
  explicit Pattern(std::string_view pattern);

  bool valid() const { return valid_; }
  // The date-time the whole text spells, or none (also for an invalid pattern or an
  // impossible date such as 31 April).
  std::optional<NaiveDateTime> parse(std::string_view text) const;
  // The same reading by the general step-by-step matcher alone, which parse() skips for a text
  // of the pattern's fixed-width spelling. Public so that tests can hold the two together.
  std::optional<NaiveDateTime> parse_stepwise(std::string_view text) const;
  // Writes the value by the pattern: numbers zero-padded to two digits, %Y to at least four
  // (with "-" before negative years), %f as nine digits, a leap second as second 60.
  // Works for patterns without a year or day too, so that ids and names can use it.
  void append(std::string& out, const NaiveDateTime& value) const;
  std::string format(const NaiveDateTime& value) const;

 private:
  enum class Op : std::uint8_t {
    literal,
    space,
    year,
    year2,
    month,
    month_name,
    day,
    day_padded,
    hour,
    hour12,
    am_pm,
    minute,
    second,
    fraction,      // width 0: 1..9 digits; else exactly `width`
    dot_fraction,  // width 0: optional "." and 1..9 digits; else "." and exactly `width`
    month_name_full,
  };
  struct Step {
    Op op = Op::literal;
    std::uint8_t width = 0;
    std::uint32_t begin = 0, size = 0;  // literal bytes in literals_
  };
  // A pattern of numbers, ASCII separators and blanks, each field at most once, has one
  // spelling with every number at full width ("01.05.2024 10:00:00"). Logs write times that
  // way, and a text of exactly that shape is read in one pass over known offsets; the general
  // matcher reads it the same way, since it takes each number greedily up to its full width.
  // The shape is tested eight bytes at a time: the separator bytes under `literal_mask` must
  // equal `literal_bits`, and the bytes under `digit_mask` must be ASCII digits.
  static constexpr std::size_t fixed_words = 8;
  struct Fixed {
    std::uint8_t size = 0;  // bytes of the fixed spelling; 0: the pattern has none
    std::array<std::uint64_t, fixed_words> literal_mask{}, literal_bits{}, digit_mask{};
    std::int8_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;  // offsets
    bool two_digit_year = false;
  };
  enum class FixedMatch : std::uint8_t { no_shape, impossible, ok };
  void add(Op op, std::uint8_t width = 0);
  void add_literal(std::string_view bytes);
  void build_fixed();
  FixedMatch parse_fixed(std::string_view text, NaiveDateTime& out) const;

  std::vector<Step> steps_;
  std::string literals_;
  Fixed fixed_;
  bool valid_ = false;
};

}  // namespace olvix::datetime
