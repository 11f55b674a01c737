// json.hpp: our JSON writer (exact number and string text) and the checked reader of records.
//
// Writing: records write themselves through `Writer`, key by key, in their fixed order; the
// writer knows two layouts, compact (command answers) and indented (store files, two blanks).
// Reading: `parse` turns text into a value and refuses what serde-style readers refuse
// (a key twice in one object, trailing text, too deep nesting); record readers then walk the
// value with `read`/`required`/`optional` and get a message naming the key on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace olvix::json {

using Value = nlohmann::json;
// A reader's failure: the JSON reader's own message ("missing field `id`", ...).
using Status = std::expected<void, std::string>;

enum class Layout : std::uint8_t { compact, indented };

// Shortest text that reads back to the same double: plain notation for 1e-5 <= |v| < 1e16
// with whole numbers keeping ".0", exponent notation outside ("1e16", "1.5e-7"), "null" when
// not finite.
void append_number(std::string& out, double v);
// The same for a 32-bit float: the float's own shortest digits (0.06, not the double's
// 0.05999999865889549).
void append_float(std::string& out, float v);
std::string number_text(double v);
// A JSON string literal: escapes only '"', '\\' and U+0000..U+001F.
void append_string(std::string& out, std::string_view s);

// Streams JSON into one string. Keys and values must alternate correctly; the writer keeps
// just enough state to place commas, line breaks and indentation.
class Writer {
 public:
  explicit Writer(Layout layout = Layout::compact) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view s);
  void number(double v);
  void integer(std::int64_t v);
  void unsigned_integer(std::uint64_t v);
  void boolean(bool b);
  void null();
  // Writes already finished compact JSON text as one value (compact layout only).
  void raw(std::string_view json_text);

  // Values by type, for the common cases and records with a `write(Writer&, const T&)`.
  void value(std::string_view s) { string(s); }
  void value(const std::string& s) { string(s); }
  void value(const char* s) { string(s); }
  void value(double v) { number(v); }
  void value(bool b) { boolean(b); }
  void value(std::int32_t v) { integer(v); }
  void value(std::int64_t v) { integer(v); }
  void value(std::uint32_t v) { unsigned_integer(v); }
  void value(std::uint64_t v) { unsigned_integer(v); }
  template <class T>
  void value(const std::optional<T>& v) {
    if (v) value(*v); else null();
  }
  template <class T>
  void value(const std::vector<T>& list) {
    begin_array();
    for (const auto& item : list) value(item);
    end_array();
  }
  template <class T>
    requires requires(Writer& w, const T& t) { write(w, t); }
  void value(const T& record) {
    write(*this, record);
  }
  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline();

  Layout layout_;
  std::string out_;
  std::vector<bool> has_items_;  // one entry per open object or array
  bool after_key_ = false;
};

// Writes one record as a whole JSON text.
template <class T>
std::string to_text(const T& record, Layout layout = Layout::compact) {
  Writer w(layout);
  w.value(record);
  return w.take();
}

struct ParseLimits {
  std::size_t max_depth = 128;
  // Our own files refuse a key given twice; outside files (GeoJSON) keep the last one, as
  // general JSON readers do.
  bool allow_duplicate_keys = false;
};

// `parse`'s message when memory runs out while building the value, so that callers can tell it
// from a text that is not JSON.
inline constexpr std::string_view out_of_memory = "out of memory";

// Parses one JSON text: whole text, only white space after the value, no repeated key in any
// object (unless allowed), nesting no deeper than the limit. A leading byte-order mark is refused.
std::expected<Value, std::string> parse(std::string_view text, ParseLimits limits = {});

// ---- reading records from a parsed value ----
// Each `read` fills `out` from `v` or says why not; a record type gets its own
// `json::Status read(const json::Value&, T&)` in its namespace.
Status read(const Value& v, std::string& out);
Status read(const Value& v, double& out);        // any number; an integer becomes a float
Status read(const Value& v, bool& out);
Status read(const Value& v, std::int32_t& out);  // integers by spelling, in range
Status read(const Value& v, std::int64_t& out);
Status read(const Value& v, std::uint32_t& out);
Status read(const Value& v, std::uint64_t& out);
template <class T>
Status read(const Value& v, std::optional<T>& out);
template <class T>
Status read(const Value& v, std::vector<T>& out);

// "invalid type: null, expected a string" and friends.
std::string type_error(const Value& v, std::string_view expected);
// Checks that `v` is an object; `what` names the record in the message.
Status expect_object(const Value& v, std::string_view what);

// The member `name` of an object, or nullptr.
inline const Value* find(const Value& object, std::string_view name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A required member: missing gives "missing field `name`".
template <class T>
Status required(const Value& object, std::string_view name, T& out) {
  const Value* member = find(object, name);
  if (!member) return std::unexpected("missing field `" + std::string(name) + "`");
  return read(*member, out);
}

// An optional member: when missing, `out` keeps its default.
template <class T>
Status optional(const Value& object, std::string_view name, T& out) {
  const Value* member = find(object, name);
  if (!member) return {};
  return read(*member, out);
}

template <class T>
Status read(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto s = read(v, inner); !s) return s;
  out = std::move(inner);
  return {};
}

template <class T>
Status read(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(type_error(v, "a sequence"));
  std::vector<T> items;
  items.reserve(v.size());
  for (const auto& element : v) {
    T item{};
    if (auto s = read(element, item); !s) return s;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

// Parses a text and reads one record from it.
template <class T>
std::expected<T, std::string> from_text(std::string_view text, ParseLimits limits = {}) {
  auto value = parse(text, limits);
  if (!value) return std::unexpected(std::move(value).error());
  T record{};
  if (auto s = read(*value, record); !s) return std::unexpected(std::move(s).error());
  return record;
}

// Reads one record from an already parsed value (command arguments).
template <class T>
std::expected<T, std::string> from_value(const Value& value) {
  T record{};
  if (auto s = read(value, record); !s) return std::unexpected(std::move(s).error());
  return record;
}

}  // namespace olvix::json

// Early return on a failed read.
#define OLVIX_TRY_READ(expr)                   \
  do {                                         \
    if (auto olvix_status_ = (expr); !olvix_status_) \
      return olvix_status_;                    \
  } while (0)
