// flight.hpp: a parsed flight log, the error of the log readers and what they share.
//
// Shared by the BLV reader and the mapped-text reader: the tally of dropped rows (`Skipped`)
// with the two warnings made from it, and the lenient number parser of log cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/measurement.hpp"

namespace olvix::devices {

// One parsed log; never stored, always re-read from the copied file.
struct Flight {
  std::string file_name;  // last path component, invalid UTF-8 replaced
  std::string device;     // the profile's name
  std::vector<measurement::Measurement> measurements;
  std::vector<std::string> warnings;  // at most two

  // The earliest and the latest reading time; none without readings.
  std::optional<datetime::Instant> started() const;
  std::optional<datetime::Instant> ended() const;
};

// The error of every log reader; `text` is what the user sees.
struct ParseError {
  enum class Kind : std::uint8_t { io, empty, message };
  Kind kind = Kind::message;
  std::string text;

  // "Не удалось прочитать файл: {}" with the system's error text.
  static ParseError io(std::string_view system_text);
  // "Файл пуст."
  static ParseError empty();
  // A finished text, shown unchanged.
  static ParseError message(std::string text);
};

// What a reader gives for a file it accepts: the readings and at most two warnings.
struct Readings {
  std::vector<measurement::Measurement> measurements;
  std::vector<std::string> warnings;
};

// The rows a reader dropped from one file. `first` is present exactly when broken_rows > 0.
struct Skipped {
  std::optional<std::string> first;  // "строка {}: {}" of the first broken row
  std::uint64_t no_coords = 0;       // rows at latitude and longitude both 0 (no fix yet)
  std::uint64_t broken_rows = 0;     // rows whose required values cannot be read

  // Counts one broken row; only the first one is described.
  void broken(std::uint64_t row, std::string_view reason);
  // Same, building the reason only when it is needed (the first broken row of the file).
  template <class MakeReason>
  void broken_with(std::uint64_t row, MakeReason&& make_reason) {
    if (first) ++broken_rows;
    else broken(row, make_reason());
  }

  // The warnings, in order and each only when its count is above 0: rows without
  // coordinates, then broken rows with the first one's description.
  static std::vector<std::string> into_warnings(Skipped tally);
};

// A log cell as a number: trimmed of white space, the usual decimal notation, then once more
// with every comma read as a decimal point ("55,75"); finite values only.
std::optional<double> number(std::string_view text);

}  // namespace olvix::devices
