#include "face.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

namespace olvix::report::fonts {

namespace {

constexpr char32_t bmp_size = 0x10000;

struct LibraryDeleter {
  void operator()(FT_LibraryRec_* p) const noexcept { FT_Done_FreeType(p); }
};
struct FaceDeleter {
  void operator()(FT_FaceRec_* p) const noexcept { FT_Done_Face(p); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

std::optional<std::array<Face, 2>> read_embedded() {
  std::array<Face, 2> faces;
  if (!read_face(file(Style::regular), faces[0]) || !read_face(file(Style::bold), faces[1])) return std::nullopt;
  return faces;
}

}  // namespace

std::uint16_t Face::glyph(char32_t c) const {
  if (c < bmp_size) return c < bmp.size() ? bmp[c] : 0;
  auto it = std::lower_bound(astral.begin(), astral.end(), c,
                             [](const auto& entry, char32_t key) { return entry.first < key; });
  return it != astral.end() && it->first == c ? it->second : 0;
}

bool read_face(std::span<const std::uint8_t> bytes, Face& out) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return false;
  LibraryPtr library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Memory_Face(library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &raw_face) != 0)
    return false;
  FacePtr face(raw_face);
  if (!FT_IS_SFNT(face.get()) || face->units_per_EM == 0 || face->num_glyphs <= 0 ||
      FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0)
    return false;

  Face result;
  result.file = bytes;
  if (const char* name = FT_Get_Postscript_Name(face.get())) result.postscript_name = name;
  result.units_per_em = face->units_per_EM;

  // FT_LOAD_NO_SCALE gives the advances in font units, exactly as hmtx stores them.
  const auto glyphs = static_cast<FT_UInt>(face->num_glyphs);
  std::vector<FT_Fixed> advances(glyphs);
  if (FT_Get_Advances(face.get(), 0, glyphs, FT_LOAD_NO_SCALE, advances.data()) != 0) return false;
  result.advances.reserve(glyphs);
  for (FT_Fixed a : advances) result.advances.push_back(static_cast<std::uint16_t>(std::clamp<FT_Fixed>(a, 0, 0xFFFF)));

  result.bbox = {static_cast<std::int32_t>(face->bbox.xMin), static_cast<std::int32_t>(face->bbox.yMin),
                 static_cast<std::int32_t>(face->bbox.xMax), static_cast<std::int32_t>(face->bbox.yMax)};
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA));
  if (hhea == nullptr) return false;
  result.ascender = hhea->Ascender;
  result.descender = hhea->Descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->version >= 2) {
    result.cap_height = os2->sCapHeight;
    result.has_cap_height = true;
  }

  result.bmp.assign(bmp_size, 0);
  FT_UInt glyph_id = 0;
  for (FT_ULong c = FT_Get_First_Char(face.get(), &glyph_id); glyph_id != 0;
       c = FT_Get_Next_Char(face.get(), c, &glyph_id)) {
    if (glyph_id >= glyphs || glyph_id > 0xFFFF) continue;
    if (c < bmp_size)
      result.bmp[c] = static_cast<std::uint16_t>(glyph_id);
    else if (c <= 0x10FFFF)
      result.astral.emplace_back(static_cast<char32_t>(c), static_cast<std::uint16_t>(glyph_id));
  }
  std::sort(result.astral.begin(), result.astral.end());
  out = std::move(result);
  return true;
}

const std::array<Face, 2>* embedded() {
  // Read once, on first use; the static's initialisation is thread-safe.
  static const std::optional<std::array<Face, 2>> faces = read_embedded();
  return faces ? &*faces : nullptr;
}

}  // namespace olvix::report::fonts
