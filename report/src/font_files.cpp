// font_files.cpp: the two PT Sans files, assembled into the program's read-only data.
//
// The assembler's .incbin copies the files byte for byte at build time, so the program never
// looks for a font on disk and the embedded bytes are exactly the committed files. Top-level
// asm in a C++ file keeps the build to the one language the tree enables.
#include "font_files.hpp"

#define OLVIX_FONT_DIR OLVIX_REPORT_DIR "/fonts/"

// Each blob is bracketed by a start and an end symbol; the size is their difference.
#define OLVIX_EMBED(symbol, file)               \
  ".section .rodata." #symbol ",\"a\",@progbits\n" \
  ".balign 16\n"                                 \
  ".globl " #symbol "_start\n"                   \
  ".type " #symbol "_start,@object\n"            \
  #symbol "_start:\n"                            \
  ".incbin \"" OLVIX_FONT_DIR file "\"\n"        \
  ".globl " #symbol "_end\n"                     \
  #symbol "_end:\n"                              \
  ".byte 0\n"                                    \
  ".previous\n"

__asm__(OLVIX_EMBED(olvix_pt_sans_regular, "PTSans_400Regular.ttf")
            OLVIX_EMBED(olvix_pt_sans_bold, "PTSans_700Bold.ttf"));

extern "C" {
extern const std::uint8_t olvix_pt_sans_regular_start[];
extern const std::uint8_t olvix_pt_sans_regular_end[];
extern const std::uint8_t olvix_pt_sans_bold_start[];
extern const std::uint8_t olvix_pt_sans_bold_end[];
}

namespace olvix::report::fonts {

std::span<const std::uint8_t> file(Style style) {
  if (style == Style::bold)
    return {olvix_pt_sans_bold_start, static_cast<std::size_t>(olvix_pt_sans_bold_end - olvix_pt_sans_bold_start)};
  return {olvix_pt_sans_regular_start,
          static_cast<std::size_t>(olvix_pt_sans_regular_end - olvix_pt_sans_regular_start)};
}

}  // namespace olvix::report::fonts
