/*
 * Compiles a strftime-like pattern into a list of steps, then uses it both to read date-times from
 * text and to write them. The constructor fills steps_ and literals_, decides whether the pattern
 * gives enough to read a full date and time, and, when its layout has fixed widths, prepares byte
 * masks. parse tries those masks first and walks the steps only when the text has another shape.
 * Both ways end in the same range test. append walks the same steps to write.
 */
#include "olvix/core/time_pattern.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "white_space.hpp"

namespace olvix::datetime {
namespace {

// Lower case, because input is lowered before the comparison and append raises the first letter
// itself. The index plus one is the month number.
constexpr std::array<std::string_view, 12> month_names = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// `month` must be 1 to 12, as it indexes the table.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  static constexpr std::array<std::uint8_t, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Reads min..max digits at `pos`; the value fits easily in 64 bits (at most 9 digits).
bool read_digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max, std::int64_t& out) {
  std::size_t n = 0;
  std::int64_t v = 0;
  // Takes as many digits as allowed, with no stepping back. For "%H%M" the text "930" reads as
  // hour 93 and minute 0, which the range test later refuses. `pos` and `out` change only on
  // success.
  while (n < max && pos + n < text.size() && is_digit(text[pos + n])) {
    v = v * 10 + (text[pos + n] - '0');
    ++n;
  }
  if (n < min) return false;
  pos += n;
  out = v;
  return true;
}

// Fields read so far; -1 means not given. A second sighting must agree with the first.
struct Fields {
  // The year needs its own flag because a signed year can really be -1; its starting value lies
  // outside what six digits can give.
  std::int64_t year = -1'000'000, month = -1, day = -1, hour = -1, hour12 = -1, pm = -1, minute = -1,
               second = -1, nanos = -1;
  bool year_set = false;
};

bool put(std::int64_t& slot, std::int64_t value) {
  if (slot != -1 && slot != value) return false;
  slot = value;
  return true;
}

bool put_year(Fields& f, std::int64_t value) {
  if (f.year_set && f.year != value) return false;
  f.year = value;
  f.year_set = true;
  return true;
}

// Fraction digits as nanoseconds: "5" is 500 000 000.
std::int64_t scale_fraction(std::int64_t digits_value, std::size_t digits) {
  for (std::size_t i = digits; i < 9; ++i) digits_value *= 10;
  return digits_value;
}

// The calendar and clock limits, shared by both ways of reading so that they cannot drift.
bool in_range(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
              std::int64_t second) {
  if (year < min_pattern_year || year > max_pattern_year) return false;
  if (month < 1 || month > 12) return false;
  // Must come after the month test, since days_in_month indexes by month.
  if (day < 1 || day > days_in_month(year, static_cast<std::uint32_t>(month))) return false;
  // No lower limits are needed, as these fields are read without a sign. Second 60 is let through
  // for leap seconds, at any hour and minute.
  return hour <= 23 && minute <= 59 && second <= 60;
}

// Does no checking; parse_fixed calls it only on bytes its digit mask has already proved.
std::int64_t two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Pads after the sign, so -5 at width 4 becomes "-0005". A number wider than `width` is written
// whole.
void append_number(std::string& out, std::int64_t v, int width) {
  std::array<char, 24> buf{};
  if (v < 0) {
    out.push_back('-');
    v = -v;
  }
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  (void)ec;
  const auto len = static_cast<int>(end - buf.data());
  for (int pad = len; pad < width; ++pad) out.push_back('0');
  out.append(buf.data(), end);
}

}  // namespace

void Pattern::add(Op op, std::uint8_t width) { steps_.push_back(Step{op, width, 0, 0}); }

void Pattern::add_literal(std::string_view bytes) {
  // The constructor adds literals byte by byte, so neighbours are joined into one step: "UTC" ends
  // up as a single step of size 3. This works only while the last step's bytes end exactly where
  // literals_ ends.
  if (!steps_.empty() && steps_.back().op == Op::literal &&
      steps_.back().begin + steps_.back().size == literals_.size()) {
    steps_.back().size += static_cast<std::uint32_t>(bytes.size());
  } else {
    // Steps hold offsets, not pointers, because literals_ may move as it grows.
    steps_.push_back(Step{Op::literal, 0, static_cast<std::uint32_t>(literals_.size()),
                          static_cast<std::uint32_t>(bytes.size())});
  }
  literals_.append(bytes);
}

Pattern::Pattern(std::string_view pattern) {
  bool ok = true;
  std::size_t pos = 0;
  auto add_space = [&] {
    // Runs of blanks become one step. That step consumes all blanks when reading, so a second one
    // right after it would find none and refuse the text.
    if (steps_.empty() || steps_.back().op != Op::space) add(Op::space);
  };
  while (pos < pattern.size() && ok) {
    if (const std::size_t ws = detail::white_space_prefix(pattern.substr(pos))) {
      add_space();
      pos += ws;
      continue;
    }
    if (pattern[pos] != '%') {
      add_literal(pattern.substr(pos, 1));
      ++pos;
      continue;
    }
    ++pos;
    if (pos >= pattern.size()) {
      ok = false;
      break;
    }
    char c = pattern[pos++];
    bool dot = false;
    std::uint8_t width = 0;
    if (c == '.') {
      dot = true;
      if (pos >= pattern.size()) { ok = false; break; }
      c = pattern[pos++];
    }
    // "%.3f" arrives here as dot set and width 3, "%3f" as width 3 alone and "%.f" as dot alone. A
    // width must be followed by f.
    if (c == '3' || c == '6' || c == '9') {
      width = static_cast<std::uint8_t>(c - '0');
      if (pos >= pattern.size() || pattern[pos] != 'f') { ok = false; break; }
      c = pattern[pos++];
    }
    // Catches a dot before anything but a fraction, such as "%.Y".
    if ((dot || width != 0) && c != 'f') { ok = false; break; }
    switch (c) {
      case 'Y': add(Op::year); break;
      case 'y': add(Op::year2); break;
      case 'm': add(Op::month); break;
      case 'b':
      case 'h': add(Op::month_name); break;
      case 'B': add(Op::month_name_full); break;
      case 'd': add(Op::day); break;
      case 'e': add(Op::day_padded); break;
      case 'H': add(Op::hour); break;
      case 'I': add(Op::hour12); break;
      case 'p': add(Op::am_pm); break;
      case 'M': add(Op::minute); break;
      case 'S': add(Op::second); break;
      case 'f': add(dot ? Op::dot_fraction : Op::fraction, width); break;
      // The shorthands unfold into plain steps, so reading and writing need no cases for them.
      case 'T': add(Op::hour); add_literal(":"); add(Op::minute); add_literal(":"); add(Op::second); break;
      case 'R': add(Op::hour); add_literal(":"); add(Op::minute); break;
      case 'F': add(Op::year); add_literal("-"); add(Op::month); add_literal("-"); add(Op::day); break;
      case 'D': add(Op::month); add_literal("/"); add(Op::day); add_literal("/"); add(Op::year2); break;
      case 'n':
      case 't': add_space(); break;
      case '%': add_literal("%"); break;
      default: ok = false; break;
    }
  }
  // A malformed pattern loses all its steps, so append writes nothing for it rather than half a
  // date.
  if (!ok) {
    steps_.clear();
    return;
  }
  // Collects which fields the pattern names. Seconds and fractions are not asked for, as
  // parse_stepwise fills them with zero when absent.
  bool year = false, month = false, day = false, hour = false, hour12 = false, am_pm = false, minute = false;
  for (const Step& s : steps_) {
    switch (s.op) {
      case Op::year: case Op::year2: year = true; break;
      case Op::month: case Op::month_name: case Op::month_name_full: month = true; break;
      case Op::day: case Op::day_padded: day = true; break;
      case Op::hour: hour = true; break;
      case Op::hour12: hour12 = true; break;
      case Op::am_pm: am_pm = true; break;
      case Op::minute: minute = true; break;
      default: break;
    }
  }
  // A 12-hour clock reading means nothing without its half of the day, and vice versa.
  valid_ = year && month && day && minute && (hour || (hour12 && am_pm)) && (hour12 == am_pm);
  if (valid_) build_fixed();
}

// Prepares the masks for parse_fixed if each step has one fixed width: "%Y-%m-%d %H:%M:%S" gives
// 19 bytes. The work is done in a local Fixed and stored only at the end, so any early return
// leaves fixed_ as it was and parse keeps to the steps.
void Pattern::build_fixed() {
  // Per byte of the spelling: the byte itself, or 0 where a digit goes.
  std::string layout;
  Fixed f;
  const auto field = [&](std::int8_t& at, std::size_t digits) {
    if (at != -1) return false;  // a field given twice needs the agreement test of the general path
    // Checked before the position is narrowed to eight bits.
    if (layout.size() + digits > fixed_words * 8) return false;
    at = static_cast<std::int8_t>(layout.size());
    layout.append(digits, '\0');
    return true;
  };
  for (const Step& step : steps_) {
    bool ok = true;
    switch (step.op) {
      case Op::literal:
        // Digits and non-ASCII bytes in separators are left to the general path: neither is
        // worth a thought about how they meet the numbers and blanks around them.
        for (std::uint32_t k = 0; k < step.size && ok; ++k) {
          const char c = literals_[step.begin + k];
          // A zero byte is refused because zero marks a digit place in the layout.
          ok = static_cast<unsigned char>(c) < 0x80 && !is_digit(c) && c != '\0';
        }
        if (ok) layout.append(literals_, step.begin, step.size);
        break;
      case Op::space: layout.push_back(' '); break;  // the usual one blank
      case Op::year: ok = field(f.year, 4); break;
      case Op::year2:
        ok = field(f.year, 2);
        f.two_digit_year = true;
        break;
      case Op::month: ok = field(f.month, 2); break;
      case Op::day: ok = field(f.day, 2); break;
      case Op::hour: ok = field(f.hour, 2); break;
      case Op::minute: ok = field(f.minute, 2); break;
      case Op::second: ok = field(f.second, 2); break;
      // Month names, fractions, 12-hour fields and blank-padded days can vary in width or need
      // more than digits, so they go to the general path.
      default: ok = false; break;
    }
    // Literals and blanks are not measured by `field`, so the size is tested here, before the
    // layout is copied into arrays of that size.
    if (!ok || layout.size() > fixed_words * 8) return;
  }
  std::array<unsigned char, fixed_words * 8> lit_mask{}, lit_bits{}, dig_mask{};
  for (std::size_t k = 0; k < layout.size(); ++k) {
    if (layout[k] == '\0') {
      dig_mask[k] = 0xFF;
    } else {
      lit_mask[k] = 0xFF;
      lit_bits[k] = static_cast<unsigned char>(layout[k]);
    }
  }
  // Copied with memcpy just as parse_fixed loads the text, so masks and text agree whatever the
  // machine's byte order.
  std::memcpy(f.literal_mask.data(), lit_mask.data(), lit_mask.size());
  std::memcpy(f.literal_bits.data(), lit_bits.data(), lit_bits.size());
  std::memcpy(f.digit_mask.data(), dig_mask.data(), dig_mask.size());
  f.size = static_cast<std::uint8_t>(layout.size());
  fixed_ = f;
}

// no_shape means the spelling differs and the steps may still accept it; impossible means the
// layout fits but the date or time cannot exist. `out` is written only on ok.
Pattern::FixedMatch Pattern::parse_fixed(std::string_view text, NaiveDateTime& out) const {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  if (text.size() != fixed_.size) return FixedMatch::no_shape;
  const char* p = text.data();
  for (std::size_t word = 0; word * 8 < text.size(); ++word) {
    // Starts at zero so that a short last word has zero bytes past the text. Both masks are zero
    // there too, so those bytes pass both tests.
    std::uint64_t w = 0;
    const std::size_t left = text.size() - word * 8;
    if (left >= 8) std::memcpy(&w, p + word * 8, 8);  // a fixed size: one load, no call
    else std::memcpy(&w, p + word * 8, left);
    if ((w & fixed_.literal_mask[word]) != fixed_.literal_bits[word]) return FixedMatch::no_shape;
    // Every byte a digit (0x30..0x39): its high nibble is 3, and still 3 after adding 6. The
    // bytes outside the mask are made '0' so that they pass; a carry out of a byte can only
    // come from a byte that fails by itself.
    const std::uint64_t mask = fixed_.digit_mask[word];
    const std::uint64_t v = (w & mask) | (ones * '0' & ~mask);
    const std::uint64_t high = ones * 0xF0;
    // "7" is 0x37, and plus 6 is 0x3D, so both high nibbles are 3 and the byte becomes 0x33. ":"
    // is 0x3A, and plus 6 is 0x40, which gives 0x34 and fails.
    if (((v & high) | (((v + ones * 6) & high) >> 4)) != ones * 0x33) return FixedMatch::no_shape;
  }
  std::int64_t year = 0;
  if (fixed_.two_digit_year) {
    const std::int64_t yy = two_digits(p + fixed_.year);
    // 69 becomes 2069 and 70 becomes 1970, the same split as in parse_stepwise.
    year = yy < 70 ? 2000 + yy : 1900 + yy;
  } else {
    year = two_digits(p + fixed_.year) * 100 + two_digits(p + fixed_.year + 2);
  }
  const std::int64_t month = two_digits(p + fixed_.month);
  const std::int64_t day = two_digits(p + fixed_.day);
  const std::int64_t hour = two_digits(p + fixed_.hour);
  const std::int64_t minute = two_digits(p + fixed_.minute);
  // Seconds are the only field that may be missing: a valid pattern names the others, and
  // build_fixed gives up on 12-hour ones.
  const std::int64_t second = fixed_.second == -1 ? 0 : two_digits(p + fixed_.second);
  if (!in_range(year, month, day, hour, minute, second)) return FixedMatch::impossible;
  out.date = Date{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)};
  out.hour = static_cast<std::uint32_t>(hour);
  out.minute = static_cast<std::uint32_t>(minute);
  out.second = static_cast<std::uint32_t>(second);
  out.nanos = 0;
  return FixedMatch::ok;
}

std::optional<NaiveDateTime> Pattern::parse(std::string_view text) const {
  if (fixed_.size != 0) {
    NaiveDateTime out;
    switch (parse_fixed(text, out)) {
      case FixedMatch::ok: return out;
      // Final, because the steps would read the same digits and meet the same limits.
      case FixedMatch::impossible: return std::nullopt;
      // For example "2024-5-7" or two blanks between date and time, which the steps accept.
      case FixedMatch::no_shape: break;
    }
  }
  return parse_stepwise(text);
}

// Walks the steps with one cursor and never goes back: each step consumes its part of the text or
// refuses the whole. Values gather in Fields and are checked together at the end.
std::optional<NaiveDateTime> Pattern::parse_stepwise(std::string_view text) const {
  if (!valid_) return std::nullopt;
  Fields f;
  std::size_t pos = 0;
  std::int64_t v = 0;
  for (const Step& step : steps_) {
    switch (step.op) {
      case Op::literal: {
        const std::string_view lit(literals_.data() + step.begin, step.size);
        // `pos` never passes the end of the text, as each step consumes only bytes that are there;
        // substr would throw otherwise.
        if (text.substr(pos, lit.size()) != lit) return std::nullopt;
        pos += lit.size();
        break;
      }
      case Op::space: {
        const std::size_t start = pos;
        while (std::size_t n = detail::white_space_prefix(text.substr(pos))) pos += n;
        if (pos == start) return std::nullopt;
        break;
      }
      case Op::year: {
        // Only a signed year may have up to six digits. Without a sign it stops at four, so
        // "%Y%m%d" splits "20240507" into 2024, 05 and 07.
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
          const bool negative = text[pos] == '-';
          ++pos;
          if (!read_digits(text, pos, 1, 6, v)) return std::nullopt;
          if (negative) v = -v;
        } else if (!read_digits(text, pos, 1, 4, v)) {
          return std::nullopt;
        }
        if (!put_year(f, v)) return std::nullopt;
        break;
      }
      case Op::year2:
        if (!read_digits(text, pos, 1, 2, v) || !put_year(f, v < 70 ? 2000 + v : 1900 + v)) return std::nullopt;
        break;
      case Op::month:
        if (!read_digits(text, pos, 1, 2, v) || !put(f.month, v)) return std::nullopt;
        break;
      case Op::month_name:
      case Op::month_name_full: {
        // Either form is accepted whichever of %b and %B was written, as people mix them.
        std::int64_t found = -1;
        std::size_t used = 0;
        for (std::size_t m = 0; m < month_names.size() && found < 0; ++m) {
          const std::string_view full = month_names[m];
          // The full name is tried first; otherwise "march" would match as "mar" and leave "ch"
          // for the next step.
          for (const std::size_t len : {full.size(), std::size_t{3}}) {
            if (pos + len > text.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < len && same; ++k) same = ascii_lower(text[pos + k]) == full[k];
            if (same) {
              found = static_cast<std::int64_t>(m) + 1;
              used = len;
              break;
            }
          }
        }
        if (found < 0 || !put(f.month, found)) return std::nullopt;
        pos += used;
        break;
      }
      case Op::day_padded:
        // One leading blank is allowed, so " 7" and "07" both read as day 7.
        if (pos < text.size() && text[pos] == ' ') ++pos;
        [[fallthrough]];
      case Op::day:
        if (!read_digits(text, pos, 1, 2, v) || !put(f.day, v)) return std::nullopt;
        break;
      case Op::hour:
        if (!read_digits(text, pos, 1, 2, v) || !put(f.hour, v)) return std::nullopt;
        break;
      case Op::hour12:
        // The limits are tested here because the later % 12 would turn 0 or 13 into a valid hour.
        if (!read_digits(text, pos, 1, 2, v) || v < 1 || v > 12 || !put(f.hour12, v)) return std::nullopt;
        break;
      case Op::am_pm: {
        if (pos + 2 > text.size() || ascii_lower(text[pos + 1]) != 'm') return std::nullopt;
        const char half = ascii_lower(text[pos]);
        if (half != 'a' && half != 'p') return std::nullopt;
        if (!put(f.pm, half == 'p' ? 1 : 0)) return std::nullopt;
        pos += 2;
        break;
      }
      case Op::minute:
        if (!read_digits(text, pos, 1, 2, v) || !put(f.minute, v)) return std::nullopt;
        break;
      case Op::second:
        if (!read_digits(text, pos, 1, 2, v) || !put(f.second, v)) return std::nullopt;
        break;
      case Op::dot_fraction:
        if (pos >= text.size() || text[pos] != '.') {
          // "%.3f" insists on the dot and its digits.
          if (step.width != 0) return std::nullopt;
          break;  // %.f may be left out entirely
        }
        ++pos;
        [[fallthrough]];
      case Op::fraction: {
        const std::size_t start = pos;
        // A given width means exactly that many digits; without one, one to nine are taken.
        const std::size_t min = step.width != 0 ? step.width : 1;
        const std::size_t max = step.width != 0 ? step.width : 9;
        if (!read_digits(text, pos, min, max, v)) return std::nullopt;
        // "250" has three digits, so it is multiplied by ten six times and becomes 250 000 000.
        if (!put(f.nanos, scale_fraction(v, pos - start))) return std::nullopt;
        break;
      }
    }
  }
  // Text left over after the last step refuses the whole input.
  if (pos != text.size()) return std::nullopt;

  if (f.hour12 != -1) {
    // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15. If the pattern also has a 24-hour field,
    // put requires both to agree.
    const std::int64_t hour = f.hour12 % 12 + (f.pm == 1 ? 12 : 0);
    if (!put(f.hour, hour)) return std::nullopt;
  }
  if (f.second == -1) f.second = 0;
  if (f.nanos == -1) f.nanos = 0;
  if (!in_range(f.year, f.month, f.day, f.hour, f.minute, f.second)) return std::nullopt;

  NaiveDateTime out;
  out.date = Date{static_cast<std::int32_t>(f.year), static_cast<std::uint32_t>(f.month),
                  static_cast<std::uint32_t>(f.day)};
  out.hour = static_cast<std::uint32_t>(f.hour);
  out.minute = static_cast<std::uint32_t>(f.minute);
  out.second = static_cast<std::uint32_t>(f.second);  // 60: a leap second, as from_naive takes it
  out.nanos = static_cast<std::uint32_t>(f.nanos);
  return out;
}

// Adds to what `out` already holds. valid_ is not asked, so a pattern that cannot be read back,
// such as a date alone, can still be written.
void Pattern::append(std::string& out, const NaiveDateTime& value) const {
  std::uint32_t second = value.second;
  std::uint32_t nanos = value.nanos;
  // 1 250 000 000 nanoseconds are written as second 60 with a fraction of 250 000 000.
  if (nanos >= nanos_per_second) {  // the other spelling of a leap second
    nanos -= static_cast<std::uint32_t>(nanos_per_second);
    second = 60;
  }
  for (const Step& step : steps_) {
    switch (step.op) {
      case Op::literal: out.append(literals_.data() + step.begin, step.size); break;
      case Op::space: out.push_back(' '); break;
      case Op::year: append_number(out, value.date.year, 4); break;
      // The extra + 100 keeps negative years in 0 to 99: -1 gives 99, and 2024 gives 24.
      case Op::year2: append_number(out, ((value.date.year % 100) + 100) % 100, 2); break;
      case Op::month: append_number(out, value.date.month, 2); break;
      case Op::month_name:
      case Op::month_name_full: {
        // A month outside 1 to 12 is written as January, so the table is never indexed out of
        // bounds.
        const std::uint32_t m = value.date.month >= 1 && value.date.month <= 12 ? value.date.month : 1;
        std::string_view name = month_names[m - 1];
        if (step.op == Op::month_name) name = name.substr(0, 3);
        out.push_back(static_cast<char>(name[0] - 'a' + 'A'));
        out.append(name.substr(1));
        break;
      }
      case Op::day: append_number(out, value.date.day, 2); break;
      case Op::day_padded:
        if (value.date.day < 10) out.push_back(' ');
        append_number(out, value.date.day, 1);
        break;
      case Op::hour: append_number(out, value.hour, 2); break;
      // Hours 0 and 12 are both written as 12, and 15 as 03.
      case Op::hour12: append_number(out, value.hour % 12 == 0 ? 12 : value.hour % 12, 2); break;
      case Op::am_pm: out.append(value.hour >= 12 ? "PM" : "AM"); break;
      case Op::minute: append_number(out, value.minute, 2); break;
      case Op::second: append_number(out, second, 2); break;
      case Op::dot_fraction: out.push_back('.'); [[fallthrough]];
      case Op::fraction: {
        const int width = step.width != 0 ? step.width : 9;
        std::int64_t digits = nanos;
        // Cuts digits off without rounding, so the fraction can never carry into the seconds: 123
        // 456 789 at width 3 gives 123. Without a width all nine digits are written.
        for (int k = width; k < 9; ++k) digits /= 10;
        append_number(out, digits, width);
        break;
      }
    }
  }
}

std::string Pattern::format(const NaiveDateTime& value) const {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace olvix::datetime
