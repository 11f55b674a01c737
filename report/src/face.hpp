// face.hpp: what the PDF writer needs of a TrueType face, read once with FreeType.
//
// FreeType faces may not be used from two threads at once, and renderings run concurrently,
// so each embedded font is read a single time per process into these plain tables and the
// FreeType face is closed again. The tables are never changed afterwards and are shared by
// every rendering.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "font_files.hpp"

namespace olvix::report::fonts {

struct Face {
  std::span<const std::uint8_t> file;  // the whole TrueType file, embedded unchanged
  std::string postscript_name;
  std::uint16_t units_per_em = 1000;
  std::vector<std::uint16_t> advances;  // horizontal advance of every glyph, in font units
  std::array<std::int32_t, 4> bbox{};   // global bounding box: x min, y min, x max, y max
  std::int32_t ascender = 0;            // hhea
  std::int32_t descender = 0;           // hhea
  std::int32_t cap_height = 0;          // OS/2 version 2 and later
  bool has_cap_height = false;
  // Glyph of every code point of the Basic Multilingual Plane (0: none), and the character
  // map's entries above it, sorted by code point.
  std::vector<std::uint16_t> bmp;
  std::vector<std::pair<char32_t, std::uint16_t>> astral;

  std::size_t glyph_count() const { return advances.size(); }
  // The character map's glyph for a code point, 0 when it has none.
  std::uint16_t glyph(char32_t c) const;
  std::uint16_t advance(std::uint16_t glyph_id) const {
    return glyph_id < advances.size() ? advances[glyph_id] : 0;
  }
};

// Both embedded faces (regular, then bold), read on first use; null when FreeType cannot read
// them, which only a broken build can cause.
const std::array<Face, 2>* embedded();

// Reads one face from TrueType bytes that outlive the result; for the embedded files and tests.
bool read_face(std::span<const std::uint8_t> bytes, Face& out);

}  // namespace olvix::report::fonts
