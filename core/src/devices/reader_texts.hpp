// reader_texts.hpp: the fixed Russian texts of the flight-log readers, in one place for review.
#pragma once

#include <string_view>

namespace olvix::texts {

// {} is the system's description of the failure.
inline constexpr std::string_view log_unreadable = "Не удалось прочитать файл: ";
inline constexpr std::string_view log_empty = "Файл пуст.";

// Skipped::into_warnings; {} are counts and the first row's description.
inline constexpr std::string_view warn_no_coords_before = "Пропущено строк без координат: ";
inline constexpr std::string_view warn_no_coords_after = " — прибор ещё не видел спутников.";
inline constexpr std::string_view warn_broken_before = "Не удалось прочитать строк: ";
inline constexpr std::string_view warn_broken_middle = " (первая — ";
inline constexpr std::string_view warn_broken_after = ").";
inline constexpr std::string_view row_prefix = "строка ";

// Row reasons.
inline constexpr std::string_view time_out_of_range = "время вне допустимого";
inline constexpr std::string_view coords_off_earth = "координаты вне Земли: ";

// BLV reader.
inline constexpr std::string_view blv_missing_column_before = "Это не похоже на выгрузку BLV: в заголовке нет столбца «";
inline constexpr std::string_view blv_missing_column_after = "».";
inline constexpr std::string_view blv_no_readings = "В файле нет ни одного измерения с координатами.";
inline constexpr std::string_view blv_mostly_broken = "Большая часть строк не читается — похоже, это другой формат. ";
inline constexpr std::string_view blv_bad_coords = "координаты не разобрать";

// Mapped reader.
inline constexpr std::string_view csv_bad_delimiter = "Разделитель должен быть обычным знаком.";
inline constexpr std::string_view csv_no_readings = "По этому сопоставлению не прочиталось ни одного измерения. ";
inline constexpr std::string_view csv_mostly_broken =
    "Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. ";
inline constexpr std::string_view csv_bad_numbers = "координаты или значение не разобрать";
inline constexpr std::string_view csv_not_text = "запись не читается как текст UTF-8";

}  // namespace olvix::texts
