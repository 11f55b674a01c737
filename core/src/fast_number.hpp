// fast_number.hpp: the text of json::append_number, faster for the short decimals that flight
// logs are made of (coordinates, heights, concentrations).
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "olvix/core/json.hpp"

namespace olvix::detail {

// Room for the text of any double: json::append_number writes at most 24 bytes, and the fast
// path below stores whole 8-byte blocks past its end.
constexpr std::size_t number_bytes_max = 40;

namespace fast_number {

// 10^(i - 3) for i = 0..18: the decade bounds of the fast range.
inline constexpr double decade[] = {1e-3, 1e-2, 1e-1, 1e0, 1e1,  1e2,  1e3,  1e4,  1e5, 1e6,
                                    1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// 10^k for k = 0..17, exact as doubles and as integers.
inline constexpr double pow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                   1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
inline constexpr std::uint64_t ipow10[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull};

// The eight decimal digits of n < 10^8 as byte values 0..9, the most significant one first in
// memory (little-endian), computed in parallel lanes: four-digit halves, then two-digit
// quarters, then single digits.
inline std::uint64_t eight_digits(std::uint64_t n) {
  const std::uint64_t merged = (n / 10000) | ((n % 10000) << 32);
  const std::uint64_t hundreds_hi = ((merged * 10486) >> 20) & ((0x7Full << 32) | 0x7Full);  // lane / 100
  const std::uint64_t hundreds = ((merged - 100 * hundreds_hi) << 16) + hundreds_hi;
  std::uint64_t tens = ((hundreds * 103) >> 10) & ((0xFull << 48) | (0xFull << 32) | (0xFull << 16) | 0xFull);  // lane / 10
  tens += (hundreds - 10 * tens) << 8;
  return tens;
}

}  // namespace fast_number

// Writes the text of json::append_number(v) at `p`, which has room for number_bytes_max bytes,
// and returns its end.
//
// Any two decimals of at most 15 significant digits lie further apart than two steps between
// doubles, so at most one of them reads back as a given double. Rounding |v| to 15 significant
// digits finds that one if it exists; an exact check (a quotient of two exact doubles is
// correctly rounded, as reading the decimal back is) confirms it reads back as v. Being the only
// round-trip decimal of 15 digits or fewer, it is, without its trailing zeros, the shortest one,
// which is what json::append_number writes. Everything else goes to json::append_number.
inline char* write_number_fast(char* p, double v) {
  using namespace fast_number;
  const double a = std::fabs(v);
  if (a >= 1e-3 && a < 1e15) {
    // The binary exponent gives the decade up to one: 10^e <= a < 10^(e + 1). Only an
    // overestimate is possible at an inexact negative power of ten, and it merely costs a digit.
    const int binary = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
    int e = (binary * 78913) >> 18;  // floor(binary × log10 2)
    if (a >= decade[e + 4]) ++e;
    const int k = 14 - e;  // fraction digits that make 15 significant ones
    const double scaled = a * pow10[k];
    // scaled < 2^52: adding and removing 2^52 rounds it to an integer.
    constexpr double two52 = 4503599627370496.0;
    const double rounded = (scaled + two52) - two52;
    // The check also keeps the digits below 10^15: a < 10^(e + 1) reads back from no more.
    if (rounded / pow10[k] == a) {
      constexpr std::uint64_t zeros = 0x3030303030303030ull;  // "00000000"
      const auto digits = static_cast<std::uint64_t>(rounded);
      const auto whole = static_cast<std::uint64_t>(a);
      // whole × 10^k <= digits < (whole + 1) × 10^k, since the check passed.
      std::uint64_t fraction = digits - whole * ipow10[k];
      if (v < 0) *p++ = '-';
      if (whole >= 100000000) {
        p = std::to_chars(p, p + 16, whole).ptr;
      } else {
        // The e + 1 digits of the integer part are the last ones of its eight (one "0" for 0).
        const int places = e >= 0 ? e + 1 : 1;
        const std::uint64_t block = (eight_digits(whole) + zeros) >> (8 * (8 - places));
        std::memcpy(p, &block, 8);
        p += places;
      }
      *p++ = '.';
      // The fraction as 16 places: 17 fraction digits (below 0.01) start with a zero that
      // is written here, 16 or fewer are padded with zeros on the right.
      if (k == 17) {
        *p++ = '0';
      } else {
        fraction *= ipow10[16 - k];
      }
      const std::uint64_t high = eight_digits(fraction / 100000000);
      const std::uint64_t low = eight_digits(fraction % 100000000);
      const std::uint64_t blocks[2] = {high + zeros, low + zeros};
      std::memcpy(p, blocks, 16);
      // The significant places end before the high zero bytes of the last block that is not
      // all zero; a fraction of zeros is written as one zero.
      const int trailing = low != 0 ? std::countl_zero(low) / 8 : high != 0 ? 8 + std::countl_zero(high) / 8 : 15;
      return p + (16 - trailing);
    }
  }
  std::string slow;
  json::append_number(slow, v);
  std::memcpy(p, slow.data(), slow.size());
  return p + slow.size();
}

inline void append_number_fast(std::string& out, double v) {
  char buf[number_bytes_max];
  out.append(buf, write_number_fast(buf, v));
}

}  // namespace olvix::detail
