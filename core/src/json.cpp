#include "olvix/core/json.hpp"

#include "json_sax.hpp"
#include "olvix/core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace olvix::json {

// ---- numbers ----

namespace {

// One layout for both widths: to_chars in scientific form gives the type's own shortest
// round-trip digits (d[.ddd]e±XX), laid out by the rule of append_number in json.hpp.
template <typename T>
void append_shortest(std::string& out, T v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  char sci[64];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[32];
  std::size_t n = 0;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

  const T magnitude = std::fabs(v);
  if (magnitude >= T(1e-5) && magnitude < T(1e16)) {
    if (exponent >= static_cast<int>(n) - 1) {
      out.append(digits, n);
      out.append(static_cast<std::size_t>(exponent - (static_cast<int>(n) - 1)), '0');
      out += ".0";
    } else if (exponent >= 0) {
      out.append(digits, static_cast<std::size_t>(exponent) + 1);
      out += '.';
      out.append(digits + exponent + 1, n - static_cast<std::size_t>(exponent) - 1);
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits + 1, n - 1);
  }
  out += 'e';
  char exp_text[8];
  auto [exp_end, exp_ec] = std::to_chars(exp_text, exp_text + sizeof exp_text, exponent);
  (void)exp_ec;
  out.append(exp_text, exp_end);
}

}  // namespace

void append_number(std::string& out, double v) { append_shortest(out, v); }
void append_float(std::string& out, float v) { append_shortest(out, v); }

std::string number_text(double v) {
  std::string out;
  append_number(out, v);
  return out;
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// ---- writer ----

void Writer::newline() {
  if (layout_ != Layout::indented) return;
  out_ += '\n';
  out_.append(2 * has_items_.size(), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  newline();
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  has_items_.push_back(false);
}

void Writer::end_object() {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items) newline();
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  has_items_.push_back(false);
}

void Writer::end_array() {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items) newline();
  out_ += ']';
}

void Writer::key(std::string_view name) {
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  newline();
  append_string(out_, name);
  out_ += layout_ == Layout::indented ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

void Writer::number(double v) {
  before_value();
  append_number(out_, v);
}

void Writer::integer(std::int64_t v) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out_.append(buf, end);
}

void Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out_.append(buf, end);
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
}

// ---- checked parsing ----

namespace detail {

std::optional<std::string> refuse_before_lexing(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::string("unexpected byte-order mark at line 1, column 1");
  // nlohmann's lexer takes a NUL byte for the end of the input, so "{}\0garbage" would pass; no
  // JSON text holds one (inside strings control characters must be escaped).
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    return "unexpected NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - text.data());
  return std::nullopt;
}

std::optional<double> reread_float(double lexed, const std::string& text, std::string& error) {
  // Re-read the token ourselves with from_chars, which ignores the C locale. nlohmann hands
  // us its token with the decimal point already swapped for the locale's one (for strtod),
  // so put the point back first.
  char small[128];
  std::string large;
  char* token = small;
  if (text.size() > sizeof small) {
    large.resize(text.size());
    token = large.data();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    token[i] = (c >= '0' && c <= '9') || c == 'e' || c == 'E' || c == '+' || c == '-' ? c : '.';
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(token, token + text.size(), v);
  // from_chars reports a value that underflows (1e-400) as out of range; JSON readers take
  // it as the nearest double, zero or subnormal, which is what nlohmann's own strtod gave.
  if (ec == std::errc::result_out_of_range && ptr == token + text.size() && std::isfinite(lexed) &&
      std::fabs(lexed) < 1.0) {
    ec = std::errc{};
    v = lexed;
  }
  if (ec != std::errc{} || ptr != token + text.size() || !std::isfinite(v)) {
    error = "number out of range: " + text;
    return std::nullopt;
  }
  return v;
}

std::string parse_error_text(const nlohmann::detail::exception& ex) {
  std::string what = ex.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part after "] ".
  if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
  // The message quotes the bytes last read, which may cut a letter in two.
  return text::lossy_utf8(what);
}

}  // namespace detail

namespace {

// Builds the value like nlohmann's own DOM parser, and refuses what it lets through:
// a key repeated within one object, and nesting deeper than the limit.
class CheckedBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  CheckedBuilder(Value& root, ParseLimits limits) : root_(root), limits_(limits) {}

  bool null() { return add(Value(nullptr)); }
  bool boolean(bool b) { return add(Value(b)); }
  bool number_integer(number_integer_t v) { return add(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Value(v)); }
  bool number_float(number_float_t lexed, const string_t& text) {
    const std::optional<double> v = detail::reread_float(lexed, text, error_);
    return v && add(Value(*v));
  }
  bool string(string_t& s) { return add(Value(std::move(s))); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    auto& members = stack_.back()->get_ref<Value::object_t&>();
    auto [it, inserted] = members.try_emplace(std::move(k));
    if (!inserted && limits_.allow_duplicate_keys) {
      it->second = nullptr;  // the later value replaces the earlier one
    } else if (!inserted) {
      error_ = "duplicate field `" + it->first + "`";
      return false;
    }
    pending_key_ = &it->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = detail::parse_error_text(ex);
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool add(Value&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Value& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
    } else {
      *pending_key_ = std::move(v);
    }
    return true;
  }

  bool open(Value&& v) {
    if (stack_.size() >= limits_.max_depth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    Value* slot = nullptr;
    if (stack_.empty()) {
      root_ = std::move(v);
      slot = &root_;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(v));
      slot = &stack_.back()->back();
    } else {
      *pending_key_ = std::move(v);
      slot = pending_key_;
    }
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Value& root_;
  ParseLimits limits_;
  std::vector<Value*> stack_;
  Value* pending_key_ = nullptr;
  std::string error_;
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text, ParseLimits limits) {
  if (auto refused = detail::refuse_before_lexing(text)) return std::unexpected(std::move(*refused));
  Value root;
  CheckedBuilder builder(root, limits);
  bool ok = false;
  try {
    ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(out_of_memory));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return root;
}

// ---- reading ----

std::string type_error(const Value& v, std::string_view expected) {
  std::string found;
  switch (v.type()) {
    case Value::value_t::null: found = "null"; break;
    case Value::value_t::boolean: found = v.get<bool>() ? "boolean `true`" : "boolean `false`"; break;
    case Value::value_t::number_integer: found = "integer `" + std::to_string(v.get<std::int64_t>()) + "`"; break;
    case Value::value_t::number_unsigned: found = "integer `" + std::to_string(v.get<std::uint64_t>()) + "`"; break;
    case Value::value_t::number_float: found = "floating point `" + number_text(v.get<double>()) + "`"; break;
    case Value::value_t::string: found = "string \"" + v.get_ref<const std::string&>() + "\""; break;
    case Value::value_t::array: found = "sequence"; break;
    case Value::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

Status expect_object(const Value& v, std::string_view what) {
  if (!v.is_object()) return std::unexpected(type_error(v, what));
  return {};
}

Status read(const Value& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(type_error(v, "a string"));
  out = v.get_ref<const std::string&>();
  return {};
}

Status read(const Value& v, double& out) {
  switch (v.type()) {
    case Value::value_t::number_float: out = v.get<double>(); return {};
    case Value::value_t::number_unsigned: out = static_cast<double>(v.get<std::uint64_t>()); return {};
    case Value::value_t::number_integer: out = static_cast<double>(v.get<std::int64_t>()); return {};
    default: return std::unexpected(type_error(v, "f64"));
  }
}

Status read(const Value& v, bool& out) {
  if (!v.is_boolean()) return std::unexpected(type_error(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

namespace {

// Integers count only when spelled as integers; then they must fit the field's type.
template <class T>
Status read_integer(const Value& v, T& out, std::string_view expected) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::unexpected("invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected));
    out = static_cast<T>(u);
    return {};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0) return std::unexpected("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected));
    } else {
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return std::unexpected("invalid value: integer `" + std::to_string(i) + "`, expected " + std::string(expected));
    }
    out = static_cast<T>(i);
    return {};
  }
  return std::unexpected(type_error(v, expected));
}

}  // namespace

Status read(const Value& v, std::int32_t& out) { return read_integer(v, out, "i32"); }
Status read(const Value& v, std::int64_t& out) { return read_integer(v, out, "i64"); }
Status read(const Value& v, std::uint32_t& out) { return read_integer(v, out, "u32"); }
Status read(const Value& v, std::uint64_t& out) { return read_integer(v, out, "u64"); }

}  // namespace olvix::json
