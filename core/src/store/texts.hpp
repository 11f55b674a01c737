// texts.hpp: the store's fixed Russian texts, in one place for review.
#pragma once

#include <string_view>

namespace olvix::store::texts {

// {} is the system's description of the failure.
inline constexpr std::string_view io = "Ошибка доступа к хранилищу: {}";
// {} is the file's path, then the JSON reader's message.
inline constexpr std::string_view corrupt = "Файл хранилища повреждён ({}): {}";
// {} is the system's message, then its error number.
inline constexpr std::string_view system_error = "{} (код ошибки {})";
inline constexpr std::string_view not_utf8 = "файл не в кодировке UTF-8";

inline constexpr std::string_view object_not_found = "Объект не найден — возможно, его удалили.";
inline constexpr std::string_view survey_not_found = "Обследование не найдено — возможно, его удалили.";
inline constexpr std::string_view flight_not_found = "Такого полёта в обследовании нет.";

// {} is the refused id as it was passed.
inline constexpr std::string_view bad_id = "Неверный идентификатор: {}";
inline constexpr std::string_view bad_photo_name = "Неверное имя снимка.";
inline constexpr std::string_view blank_object_name = "Укажите название объекта.";
inline constexpr std::string_view photo_without_name = "У снимка нет имени.";
// {} is the source's file name, then the log reader's message.
inline constexpr std::string_view unreadable_log = "{}: {}";
// {} is the log reader's message.
inline constexpr std::string_view flight_unreadable = "Файл не читается: {}";
// The log reader's own wording for a file it could not open; here for a stored name that
// is not one plain file name and so is never opened.
inline constexpr std::string_view bad_stored_name = "Не удалось прочитать файл: недопустимое имя «{}»";
// Every id drawn in a row was taken (the clock stands still and the counter has gone round).
inline constexpr std::string_view no_free_id = "не удалось подобрать свободный идентификатор";

}  // namespace olvix::store::texts
