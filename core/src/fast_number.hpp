// fast_number.hpp: the text of json::append_number, faster for the short decimals that flight
// logs are made of (coordinates, heights, concentrations).
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "olvix/core/json.hpp"

namespace olvix::detail {

// Finds the fewest fraction digits k (0..9) whose decimal reads back as v; that decimal is
// the shortest round-trip text, so the result equals json::append_number's. The search is
// only trusted while a k-digit step is more than twice the spacing of doubles at v: then at
// most one k-digit decimal reads back as v, and it is round(v × 10^k). Everything else goes
// to json::append_number.
inline void append_number_fast(std::string& out, double v) {
  static constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr std::uint64_t ipow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  const double a = std::fabs(v);
  if (!(a >= 1e-3 && a < 1e9)) {
    json::append_number(out, v);
    return;
  }
  // The next double up minus a (a is positive and finite here).
  const double spacing = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) + 1) - a;
  for (int k = 0; k < 10; ++k) {
    if (!(spacing * pow10[k] < 0.5)) break;
    const double scaled = a * pow10[k];
    // scaled < 2^51 here, so truncation and the difference are exact.
    const auto truncated = static_cast<std::uint64_t>(scaled);
    const double below = static_cast<double>(truncated);
    const double nearest = scaled - below < 0.5 ? below : below + 1;
    // A decimal that reads back as v lies within a quarter step of v here, so only the
    // nearest one can, and only when it is that close.
    if (!(std::fabs(scaled - nearest) <= 0.25) || nearest / pow10[k] != a) continue;
    const double digits = nearest;
    const auto whole = static_cast<std::uint64_t>(digits);
    char buf[32];
    char* p = buf;
    if (v < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole / ipow10[k]).ptr;
    *p++ = '.';
    if (k == 0) {
      *p++ = '0';
    } else {
      std::uint64_t fraction = whole % ipow10[k];
      for (int i = k - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      p += k;
    }
    out.append(buf, p);
    return;
  }
  json::append_number(out, v);
}

}  // namespace olvix::detail
