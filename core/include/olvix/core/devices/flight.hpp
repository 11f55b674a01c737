// flight.hpp: a parsed flight log and the error of the log readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "olvix/core/measurement.hpp"

namespace olvix::devices {

// One parsed log; never stored, always re-read from the copied file.
struct Flight {
  std::string file_name;  // last path component, invalid UTF-8 replaced
  std::string device;     // the profile's name
  std::vector<measurement::Measurement> measurements;
  std::vector<std::string> warnings;  // at most two
};

// The error of every log reader; `text` is what the user sees.
struct ParseError {
  enum class Kind : std::uint8_t { io, empty, message };
  Kind kind = Kind::message;
  std::string text;
};

}  // namespace olvix::devices
