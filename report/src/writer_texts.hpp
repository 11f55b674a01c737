// writer_texts.hpp: the fixed Russian texts of the PDF and DOCX writers.
#pragma once

#include <string_view>

namespace olvix::report::texts {

inline constexpr std::string_view font_defect = "шрифт в поставке читается";
inline constexpr std::string_view memory_defect = "запись в память";
inline constexpr std::string_view place_blank = "г. ____________";
inline constexpr std::string_view signature_word = "подпись";
inline constexpr std::string_view creator = "Corvanti Olvix";

}  // namespace olvix::report::texts
