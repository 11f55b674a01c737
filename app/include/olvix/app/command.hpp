// command.hpp: what a command body gets (its context and arguments) and what it gives back.
//
// The page calls a command by name with one JSON object of arguments. Every body module keeps
// its own rows of the command table (name, where it runs, body); the dispatcher matches the
// name and runs the body, which decodes its arguments in the table's order with the decoders
// of args.hpp. Bodies never throw: the dispatcher has the only catch-all.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvix/core/json.hpp"

namespace olvix::app {

struct AppState;
namespace commands::maps {
struct Maps;
struct Network;
}  // namespace commands::maps

// Broadcast events to the page ("import:progress", "maps:progress"). The window posts them to
// its main loop and never waits; tests record them. `payload_json` is compact JSON text.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// The injected values of a call: the application handle as the bodies see it. Everything it
// points at lives until the process ends, so a long command may keep a copy.
struct Context {
  AppState* state = nullptr;                    // from the start-up step on
  commands::maps::Maps* maps = nullptr;         // from the start-up step on
  const commands::maps::Network* network = nullptr;  // map servers and client settings
  EventSink* events = nullptr;
  std::optional<std::filesystem::path> data_dir;      // per-user data directory, if known
  std::optional<std::filesystem::path> resource_dir;  // EULA-ru.txt, THIRD-PARTY.md, maps/
};

// A command's answer: the compact JSON text of its result ("null" for the empty answer), or
// one message text that the page shows unchanged.
using Answer = std::expected<std::string, std::string>;

enum class Runs : std::uint8_t {
  short_,  // on the window thread, to completion
  long_,   // as a task on the worker pool
};

using Body = Answer (*)(Context& context, const json::Value& args);

struct Command {
  std::string_view name;
  Runs runs;
  Body body;
};

// An open regular file that a scheme answer is read from, start to end; closed with the answer
// unless handed on.
class ServedFile {
 public:
  ServedFile() = default;
  ServedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ServedFile(ServedFile&& other) noexcept;
  ServedFile& operator=(ServedFile&& other) noexcept;
  ServedFile(const ServedFile&) = delete;
  ServedFile& operator=(const ServedFile&) = delete;
  ~ServedFile();

  explicit operator bool() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }  // as fstat found it when opened
  int release();  // the descriptor, now the caller's to close

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The file's bytes from its start, at most `size()` of them; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_served(const ServedFile& file);

// The answer to one request of a custom URI scheme (`photo`, `pmt`): headers in order, and the
// body either in `body` or, when `file` is open, streamed from that file.
struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  ServedFile file;
};

// The empty answer.
inline Answer empty_answer() { return std::string("null"); }

}  // namespace olvix::app
