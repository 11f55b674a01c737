// pdf_layout.hpp: the positions and widths of the act's blocks, derived from the text column
// (x0, column) as single-precision expressions, exactly as the layout computes them.
#pragma once

#include "olvix/report/pdf.hpp"

namespace olvix::report::pdf::layout {

inline constexpr float approval_x = x0 + 0.55F * column;         // 342.2835
inline constexpr float approval_width = 0.45F * column;          // 210.47246
inline constexpr float subtitle_x = x0 + 0.08F * column;         // 122.456696
inline constexpr float subtitle_width = 0.84F * column;          // 392.88193
inline constexpr float field_key_width = 0.36F * column - 6;     // 162.37798
inline constexpr float field_value_x = x0 + 0.36F * column;      // 253.41736
inline constexpr float field_value_width = 0.64F * column;       // 299.33862
inline constexpr float picture_cap = 0.99F * column;             // 463.0394
inline constexpr float pair_gap = 8;
inline constexpr float pair_column = (column - pair_gap) / 2;    // 229.85829
inline constexpr float pair_right_x = x0 + pair_column + pair_gap;  // 322.89767
inline constexpr float pair_cap = 0.54F * column;                // 252.56694
inline constexpr float role_width = 0.45F * column - 6;          // 204.47246
inline constexpr float signature_line_x1 = x0 + 0.45F * column;  // 295.51184
inline constexpr float signature_line_x2 = x0 + 0.70F * column;  // 412.44098
inline constexpr float signature_word_x = x0 + 0.51F * column;   // 323.57483
inline constexpr float signature_name_x = x0 + 0.73F * column;   // 426.47247

}  // namespace olvix::report::pdf::layout
