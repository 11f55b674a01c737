// csv_mapped.hpp: turns a delimited-text log into readings through the user's column mapping.
//
// The text is read as CSV: a one-byte delimiter, double-quote quoting (a doubled quote for a
// literal one), records ending at CR, LF or CR LF, empty lines skipped, a leading UTF-8
// byte-order mark skipped, no header row (the mapping skips header records), every field
// trimmed of white space. A row that cannot be read is dropped and tallied in the warnings; the
// whole file is refused only for a delimiter above U+00FF, when no reading survives, or when
// more than half of the counted rows are broken. Also guesses a file's delimiter and previews
// its first lines for the mapping dialog. Reads no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"
#include "olvix/core/json.hpp"

namespace olvix::devices::csv_mapped {

// The first lines of a file cut into cells, for setting up a mapping.
struct CsvPreview {
  char32_t delimiter = U',';
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const CsvPreview&, const CsvPreview&) = default;
};
// Compact: {"delimiter":"\t","rows":[["a","b"],...]}.
void write(json::Writer& w, const CsvPreview& preview);

// The readings in file order and the warnings. `text` is valid UTF-8 (as read_flight makes
// it); `offset_seconds` is the device clock's validated offset east of UTC.
std::expected<Readings, ParseError> parse(std::string_view text, const CsvMapping& mapping,
                                          std::int32_t offset_seconds);

// Comma, semicolon, tab or vertical bar: the one that splits the first ten non-blank lines
// into the same number (above one) of pieces, the most pieces winning; else the comma.
char32_t guess_delimiter(std::string_view text);

// The first `count` non-blank lines split at the guessed delimiter, each piece trimmed. No
// quoting, no skipped rows and no byte-order-mark rule: the user sees the file as it is.
CsvPreview preview(std::string_view text, std::size_t count);

}  // namespace olvix::devices::csv_mapped
