#include "olvix/report/options.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace olvix::report::build {

namespace {

constexpr std::size_t option_count = 6;
constexpr std::size_t requisite_count = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly four, two and two digits with hyphens, and a day that exists in that month: the
// general date reader would also take 2026-3-5, which the act form never sends.
json::Status read_date(const json::Value& v, std::optional<datetime::Date>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return std::unexpected(json::type_error(v, "a date YYYY-MM-DD"));
  const auto& text = v.get_ref<const std::string&>();
  const auto invalid = [&] { return std::unexpected("invalid value: string \"" + text + "\", expected a date YYYY-MM-DD"); };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return invalid();
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(text[at])) return invalid();
  const auto number = [&](std::size_t from, std::size_t count) {
    std::uint32_t n = 0;
    for (std::size_t at = from; at < from + count; ++at) n = n * 10 + static_cast<std::uint32_t>(text[at] - '0');
    return n;
  };
  const datetime::Date date{.year = static_cast<std::int32_t>(number(0, 4)), .month = number(5, 2), .day = number(8, 2)};
  if (!datetime::is_valid(date)) return invalid();
  out = date;
  return {};
}

// The requisites' array form: up to eight texts in key order, like the options' own.
json::Status read_requisites(const json::Value& v, prefs::Requisites& out) {
  if (!v.is_array()) return prefs::read(v, out);
  if (v.size() > requisite_count)
    return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected struct Requisites with 8 elements");
  prefs::Requisites r;
  const std::array<std::string*, requisite_count> fields = {&r.organization,  &r.department,        &r.address,
                                                           &r.contacts,      &r.executor_name,     &r.executor_position,
                                                           &r.approver_name, &r.approver_position};
  for (std::size_t at = 0; at < v.size(); ++at) OLVIX_TRY_READ(json::read(v[at], *fields[at]));
  out = std::move(r);
  return {};
}

json::Status read_field(std::size_t field, const json::Value& v, ReportOptions& out) {
  switch (field) {
    case 0: return json::read(v, out.number);
    case 1: return json::read(v, out.place);
    case 2: return read_date(v, out.date);
    case 3: return read_requisites(v, out.requisites);
    case 4: return json::read(v, out.cards);
    default: return json::read(v, out.max_cards);
  }
}

constexpr std::array<std::string_view, option_count> keys = {"number", "place", "date", "requisites", "cards", "max_cards"};

}  // namespace

std::expected<ReportOptions, std::string> read_options(const json::Value& value) {
  ReportOptions options;
  if (value.is_object()) {
    for (std::size_t field = 0; field < option_count; ++field) {
      const json::Value* member = json::find(value, keys[field]);
      if (!member) continue;
      if (auto s = read_field(field, *member, options); !s) return std::unexpected(std::move(s).error());
    }
    return options;
  }
  if (value.is_array()) {
    if (value.size() > option_count)
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected struct ReportOptions with 6 elements");
    for (std::size_t field = 0; field < value.size(); ++field)
      if (auto s = read_field(field, value[field], options); !s) return std::unexpected(std::move(s).error());
    return options;
  }
  return std::unexpected(json::type_error(value, "struct ReportOptions"));
}

}  // namespace olvix::report::build
