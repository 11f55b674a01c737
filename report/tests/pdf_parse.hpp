// pdf_parse.hpp: a small reader of the PDF files and content streams our writer produces, for
// tests only: objects through the cross-reference table, dictionaries, arrays, streams with a
// direct /Length, and content streams as (operator, operands).
#pragma once

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace olvix::report::testing {

struct Ref {
  int number = 0;
  friend bool operator==(const Ref&, const Ref&) = default;
};
struct Name {
  std::string text;
};
struct Bytes {  // a string, literal or hexadecimal, as its bytes
  std::string bytes;
};
struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;
struct Value {
  std::variant<std::monostate, bool, double, Name, Bytes, Ref, std::shared_ptr<Array>, std::shared_ptr<Dict>> v;

  double number() const { return std::get<double>(v); }
  const std::string& name() const { return std::get<Name>(v).text; }
  const std::string& bytes() const { return std::get<Bytes>(v).bytes; }
  Ref ref() const { return std::get<Ref>(v); }
  const Array& array() const { return *std::get<std::shared_ptr<Array>>(v); }
  const Dict& dict() const { return *std::get<std::shared_ptr<Dict>>(v); }
  bool is_dict() const { return std::holds_alternative<std::shared_ptr<Dict>>(v); }
  const Value& operator[](const std::string& key) const {
    const auto& d = dict();
    auto it = d.find(key);
    if (it == d.end()) throw std::runtime_error("no key " + key);
    return it->second;
  }
  bool has(const std::string& key) const { return is_dict() && dict().count(key) > 0; }
};

class Lexer {
 public:
  explicit Lexer(std::string_view s, std::size_t pos = 0) : s_(s), pos_(pos) {}
  std::size_t pos() const { return pos_; }
  void skip_space() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '%') {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
      } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0') {
        ++pos_;
      } else {
        break;
      }
    }
  }
  bool at_end() {
    skip_space();
    return pos_ >= s_.size();
  }
  char peek() {
    skip_space();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  static bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
  }
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
  std::string_view regular_token() {
    skip_space();
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && !is_delimiter(s_[pos_])) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  std::string hex_string() {
    ++pos_;  // '<'
    std::string digits;
    while (pos_ < s_.size() && s_[pos_] != '>') {
      if (std::isxdigit(static_cast<unsigned char>(s_[pos_]))) digits += s_[pos_];
      ++pos_;
    }
    ++pos_;
    if (digits.size() % 2 == 1) digits += '0';
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
  }
  std::string literal_string() {
    ++pos_;  // '('
    std::string bytes;
    int depth = 1;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '\\' && pos_ < s_.size()) {
        bytes += s_[pos_++];
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
      bytes += c;
    }
    return bytes;
  }
  std::string name() {
    ++pos_;  // '/'
    return std::string(regular_token());
  }
  Value value() {
    const char c = peek();
    if (c == '/') return Value{Name{name()}};
    if (c == '(') return Value{Bytes{literal_string()}};
    if (c == '[') {
      ++pos_;
      auto array = std::make_shared<Array>();
      while (peek() != ']') {
        if (at_end()) throw std::runtime_error("unterminated array");
        array->push_back(value_or_ref());
      }
      ++pos_;
      return Value{array};
    }
    if (c == '<') {
      if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
        pos_ += 2;
        auto dict = std::make_shared<Dict>();
        while (peek() != '>') {
          if (at_end()) throw std::runtime_error("unterminated dictionary");
          if (peek() != '/') throw std::runtime_error("dictionary key is no name");
          std::string key = name();
          (*dict)[key] = value_or_ref();
        }
        pos_ += 2;
        return Value{dict};
      }
      return Value{Bytes{hex_string()}};
    }
    const std::string_view token = regular_token();
    if (token == "true") return Value{true};
    if (token == "false") return Value{false};
    if (token == "null") return Value{};
    double number = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
    if (ec != std::errc{} || end != token.data() + token.size() || token.empty())
      throw std::runtime_error("bad token " + std::string(token));
    return Value{number};
  }
  // A value, where "n 0 R" becomes a reference.
  Value value_or_ref() {
    Value first = value();
    if (!std::holds_alternative<double>(first.v)) return first;
    const std::size_t save = pos_;
    const std::string_view second = regular_token();
    const std::string_view third = regular_token();
    if (second == "0" && third == "R") return Value{Ref{static_cast<int>(first.number())}};
    pos_ = save;
    return first;
  }

 private:
  std::string_view s_;
  std::size_t pos_;
};

struct Object {
  int number = 0;
  std::size_t offset = 0;
  Value value;
  std::optional<std::string> stream;  // the stream's data, when it is one
};

struct PdfFile {
  std::string header;
  std::vector<Object> objects;  // in file order
  std::vector<std::size_t> xref_offsets;  // entry n = offset of object n (0 for the free head)
  Value trailer;

  const Object& object(int number) const {
    for (const auto& o : objects)
      if (o.number == number) return o;
    throw std::runtime_error("no object " + std::to_string(number));
  }
  const Object& resolve(const Value& v) const { return object(v.ref().number); }
};

// Reads every object in file order and the cross-reference table and trailer; throws on
// anything it does not understand, which a test reports as a failure.
inline PdfFile parse_pdf(std::string_view data) {
  PdfFile file;
  file.header = std::string(data.substr(0, data.find('\n')));
  Lexer lex(data, data.find('\n') + 1);
  while (true) {
    lex.skip_space();
    const std::size_t offset = lex.pos();
    const std::string_view first = lex.regular_token();
    if (first == "xref") break;
    Object object;
    object.offset = offset;
    object.number = std::stoi(std::string(first));
    if (lex.regular_token() != "0" || lex.regular_token() != "obj") throw std::runtime_error("no obj");
    object.value = lex.value_or_ref();
    std::string_view next = lex.regular_token();
    if (next == "stream") {
      std::size_t start = lex.pos();
      if (data[start] == '\r') ++start;
      if (data[start] != '\n') throw std::runtime_error("stream keyword without EOL");
      ++start;
      const auto length = static_cast<std::size_t>(object.value["Length"].number());
      object.stream = std::string(data.substr(start, length));
      Lexer after(data, start + length);
      if (after.regular_token() != "endstream") throw std::runtime_error("no endstream");
      next = after.regular_token();
      lex = after;
    }
    if (next != "endobj") throw std::runtime_error("no endobj after object " + std::to_string(object.number));
    file.objects.push_back(std::move(object));
  }
  const std::size_t first_entry = std::stoul(std::string(lex.regular_token()));
  const std::size_t count = std::stoul(std::string(lex.regular_token()));
  if (first_entry != 0) throw std::runtime_error("xref does not start at 0");
  lex.skip_space();
  std::size_t at = lex.pos();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = data.substr(at, 20);
    if (entry.size() != 20 || (entry.substr(18) != " \n" && entry.substr(18) != "\r\n"))
      throw std::runtime_error("xref entry is not 20 bytes");
    file.xref_offsets.push_back(std::stoul(std::string(entry.substr(0, 10))));
    at += 20;
  }
  Lexer tail(data, at);
  if (tail.regular_token() != "trailer") throw std::runtime_error("no trailer");
  file.trailer = tail.value_or_ref();
  if (tail.regular_token() != "startxref") throw std::runtime_error("no startxref");
  const std::size_t startxref = std::stoul(std::string(tail.regular_token()));
  if (data.substr(startxref, 4) != "xref") throw std::runtime_error("startxref misses the table");
  return file;
}

// One content-stream operation.
struct Operation {
  std::string op;
  std::vector<Value> operands;
  double num(std::size_t i) const { return operands.at(i).number(); }
};

inline std::vector<Operation> parse_content(std::string_view content) {
  std::vector<Operation> ops;
  Lexer lex(content);
  Operation current;
  while (!lex.at_end()) {
    const char c = lex.peek();
    if (c == '/' || c == '(' || c == '<' || c == '[' || c == '-' || c == '.' ||
        std::isdigit(static_cast<unsigned char>(c))) {
      current.operands.push_back(lex.value());
      continue;
    }
    current.op = std::string(lex.regular_token());
    if (current.op.empty()) throw std::runtime_error("unexpected character in content");
    ops.push_back(std::move(current));
    current = Operation{};
  }
  if (!current.operands.empty()) throw std::runtime_error("operands without operator");
  return ops;
}

}  // namespace olvix::report::testing
