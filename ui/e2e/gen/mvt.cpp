#include "mvt.hpp"

#include <map>

namespace olvix::e2e::mvt {

namespace {

void varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void key(std::string& out, int field, int wire) { varint(out, static_cast<std::uint64_t>(field << 3 | wire)); }

void bytes(std::string& out, int field, const std::string& body) {
  key(out, field, 2);
  varint(out, body.size());
  out += body;
}

void packed(std::string& out, int field, const std::vector<std::uint32_t>& values) {
  std::string body;
  for (auto v : values) varint(body, v);
  bytes(out, field, body);
}

std::uint32_t zigzag(std::int64_t v) { return static_cast<std::uint32_t>((v << 1) ^ (v >> 63)); }
std::uint32_t command(int id, std::size_t count) { return static_cast<std::uint32_t>(id | count << 3); }

std::vector<std::uint32_t> geometry(const Feature& f) {
  std::vector<std::uint32_t> g;
  std::int64_t cx = 0, cy = 0;
  auto move = [&](const Point& p) {
    g.push_back(zigzag(p.first - cx));
    g.push_back(zigzag(p.second - cy));
    cx = p.first;
    cy = p.second;
  };
  for (const auto& part : f.parts) {
    if (part.empty()) continue;
    // A polygon ring is written without its closing vertex; ClosePath ends it.
    std::size_t n = part.size();
    if (f.type == Type::polygon && n > 1 && part.front() == part.back()) --n;
    g.push_back(command(1, 1));
    move(part[0]);
    if (f.type == Type::point) continue;
    g.push_back(command(2, n - 1));
    for (std::size_t i = 1; i < n; ++i) move(part[i]);
    if (f.type == Type::polygon) g.push_back(command(7, 1));
  }
  return g;
}

std::string encode_layer(const Layer& layer) {
  std::vector<std::string> keys;
  std::vector<Value> values;
  std::map<std::string, std::uint32_t> key_index;
  std::map<Value, std::uint32_t> value_index;
  std::string features;
  std::uint64_t id = 1;
  for (const Feature& f : layer.features) {
    std::vector<std::uint32_t> tags;
    for (const auto& [k, v] : f.properties) {
      auto [ki, knew] = key_index.try_emplace(k, static_cast<std::uint32_t>(keys.size()));
      if (knew) keys.push_back(k);
      auto [vi, vnew] = value_index.try_emplace(v, static_cast<std::uint32_t>(values.size()));
      if (vnew) values.push_back(v);
      tags.push_back(ki->second);
      tags.push_back(vi->second);
    }
    std::string body;
    key(body, 1, 0);
    varint(body, id++);
    if (!tags.empty()) packed(body, 2, tags);
    key(body, 3, 0);
    varint(body, static_cast<std::uint64_t>(f.type));
    packed(body, 4, geometry(f));
    bytes(features, 2, body);
  }
  std::string out;
  key(out, 15, 0);
  varint(out, 2);
  bytes(out, 1, layer.name);
  out += features;
  for (const auto& k : keys) bytes(out, 3, k);
  for (const auto& v : values) {
    std::string body;
    if (const auto* s = std::get_if<std::string>(&v)) {
      bytes(body, 1, *s);
    } else {
      key(body, 4, 0);
      varint(body, static_cast<std::uint64_t>(std::get<std::int64_t>(v)));
    }
    bytes(out, 4, body);
  }
  key(out, 5, 0);
  varint(out, extent);
  return out;
}

}  // namespace

std::string encode(const std::vector<Layer>& layers) {
  std::string out;
  for (const Layer& layer : layers)
    if (!layer.features.empty()) bytes(out, 3, encode_layer(layer));
  return out;
}

}  // namespace olvix::e2e::mvt
