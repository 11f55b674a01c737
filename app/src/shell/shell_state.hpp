// shell_state.hpp: what the window's callbacks share, living on the window thread.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/state.hpp"
#include "olvix/app/updater.hpp"
#include "olvix/app/worker_pool.hpp"
#include "olvix/core/json.hpp"
#include "shell.hpp"

namespace olvix::app::shell {

// Events and late replies for the page, in the order they were sent, from any thread. One
// idle source drains it on the window thread, one script or one reply per turn.
class PageQueue : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  // A reply to a call that was answered off the window thread.
  void reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string envelope);

 private:
  struct Item {
    std::string script;              // an event: the call of window.__olvixEvent
    WebKitScriptMessageReply* reply = nullptr;  // or a reply, with its envelope in `script`
    JSCContext* context = nullptr;
  };
  void push(Item item);
  static gboolean drain(gpointer self);

  std::mutex mutex_;
  std::deque<Item> items_;
  bool scheduled_ = false;
};

struct Shell {
  Config config;
  int argc = 0;
  char** argv = nullptr;
  std::filesystem::path executable;  // saved at start-up, for the restart

  GtkApplication* application = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool automation_requested = false;
  std::optional<std::filesystem::path> test_config;

  std::optional<std::filesystem::path> data_dir;
  std::unique_ptr<AppState> state;
  std::unique_ptr<commands::maps::Maps> maps;
  commands::maps::Network network;
  Context context;
  WorkerPool pool;
  PageQueue page;

  UpdateOffer updates;  // the update the last check offered and the bytes fetched

  std::deque<json::Value> dialog_answers;  // automation: answers instead of dialogs
};

Shell& shell();

// bridge.cpp
void install_bridge(WebKitUserContentManager* manager);
// schemes.cpp
void register_schemes(WebKitWebContext* context);
// request_filter.cpp: compiles the filter that blocks every request outside the page's own
// schemes, adds it to `content` and calls `ready` on the window thread; a filter that cannot
// be built ends the program.
void install_request_filter(WebKitUserContentManager* content, std::function<void()> ready);
// dialogs.cpp: each answers once through `done` on the window thread.
using DialogDone = std::function<void(Answer)>;
void message_dialog(const json::Value& args, DialogDone done);
void file_dialog(bool save, const json::Value& args, DialogDone done);
// window_icon.cpp (generated): the icon's RGBA bytes, or none.
std::span<const std::uint8_t> window_icon_rgba();
// shell.cpp
[[noreturn]] void exit_process(int code);
[[noreturn]] void restart_process();

}  // namespace olvix::app::shell
