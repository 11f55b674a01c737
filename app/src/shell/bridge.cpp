// bridge.cpp: calls of the page through the script message handler "olvix", and the events back.
#include <fmt/format.h>

#include "olvix/app/dispatch.hpp"
#include "olvix/app/envelope.hpp"
#include "olvix/app/grants.hpp"
#include "shell_state.hpp"

namespace olvix::app::shell {

namespace {

// One pending reply: held until exactly one envelope went back.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void answer_now(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
  // The envelope is JSON text, valid UTF-8 with no NUL: one copy into the script's string.
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A responder that answers in place when called on the window thread during the call, and
// through the page queue otherwise (a worker, a dialog's later callback).
Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto held = std::make_shared<PendingReply>(PendingReply{reply, context});
  return [held](Answer answer) {
    shell().page.reply(held->reply, held->context, envelope(answer));
  };
}

std::string text_member(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return {};
  const json::Value* v = json::find(args, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

void emit_from_page(const json::Value& args, Responder& respond) {
  std::string event = text_member(args, "event");
  if (event.empty()) {
    respond(std::unexpected(std::string("invalid args `event` for command `event.emit`: a non-empty string is required")));
    return;
  }
  const json::Value* payload = args.is_object() ? json::find(args, "payload") : nullptr;
  shell().page.emit(event, payload ? payload->dump(-1, ' ', false, json::Value::error_handler_t::replace) : std::string("null"));
  respond(empty_answer());
}

void updater_task(ShellOp op, Responder respond) {
  auto& s = shell();
  bool posted = s.pool.post([op, respond]() mutable {
    auto& s = shell();
    if (op == ShellOp::updater_check) {
      auto update = s.updates.check(s.config.updater);
      if (!update) return respond(std::unexpected(update.error()));
      if (!*update) return respond(empty_answer());
      json::Writer w;
      w.begin_object();
      w.member("version", (*update)->version);
      w.member("currentVersion", (*update)->current_version);
      w.member("body", (*update)->notes);
      w.member("date", (*update)->pub_date);
      w.end_object();
      return respond(w.take());
    }
    if (op == ShellOp::updater_download || op == ShellOp::updater_download_and_install) {
      DownloadProgress events;
      events.started = [](std::optional<std::uint64_t> length) {
        std::string payload = R"({"event":"Started","data":{"contentLength":)";
        payload += length ? std::to_string(*length) : std::string("null");
        payload += "}}";
        shell().page.emit("updater:download", std::move(payload));
      };
      events.progress = [](std::uint64_t chunk) {
        shell().page.emit("updater:download",
                          R"({"event":"Progress","data":{"chunkLength":)" + std::to_string(chunk) + "}}");
      };
      events.finished = [] { shell().page.emit("updater:download", R"({"event":"Finished"})"); };
      auto downloaded = s.updates.download(s.config.updater, events);
      if (!downloaded) return respond(std::unexpected(downloaded.error()));
      if (op == ShellOp::updater_download) return respond(empty_answer());
    }
    auto installed = s.updates.install(s.executable);
    if (!installed) return respond(std::unexpected(installed.error()));
    respond(empty_answer());
  });
  if (!posted) respond(std::unexpected(std::string("updater: no thread to run on")));
}

void shell_operation(ShellOp op, const json::Value& args, Responder respond) {
  auto& s = shell();
  if (auto identity = identity_answer(op)) return respond(std::string(*identity));
  switch (op) {
    case ShellOp::event_listen:
    case ShellOp::event_unlisten:
      // Every event reaches the page; the page keeps its own listeners.
      return respond(empty_answer());
    case ShellOp::event_emit:
    case ShellOp::event_emit_to:
      return emit_from_page(args, respond);
    case ShellOp::dialog_message:
    case ShellOp::dialog_open:
    case ShellOp::dialog_save:
      if (s.config.automation && !s.dialog_answers.empty()) {
        auto queued = std::move(s.dialog_answers.front());
        s.dialog_answers.pop_front();
        return respond(queued.dump(-1, ' ', false, json::Value::error_handler_t::replace));
      }
      if (op == ShellOp::dialog_message) return message_dialog(args, std::move(respond));
      return file_dialog(op == ShellOp::dialog_save, args, std::move(respond));
    case ShellOp::process_exit: {
      int code = 0;
      if (args.is_object())
        if (const json::Value* c = json::find(args, "code"); c && c->is_number_integer()) code = c->get<int>();
      exit_process(code);
    }
    case ShellOp::process_restart:
      restart_process();
    case ShellOp::updater_check:
    case ShellOp::updater_download:
    case ShellOp::updater_install:
    case ShellOp::updater_download_and_install:
      return updater_task(op, std::move(respond));
    case ShellOp::test_dialog_answers: {
      const json::Value* answers = args.is_object() ? json::find(args, "answers") : nullptr;
      if (!answers || !answers->is_array())
        return respond(std::unexpected(std::string("invalid args `answers` for command `test.dialog_answers`: an array is required")));
      for (const auto& a : *answers) s.dialog_answers.push_back(a);
      return respond(empty_answer());
    }
    default:
      return respond(std::unexpected(not_found_text("?")));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  auto& s = shell();
  JSCContext* context = jsc_value_get_context(value);
  char* text = jsc_value_to_json(value, 0);
  std::string message_json = text ? text : "";
  g_free(text);
  Responder respond = responder_for(reply, context);
  auto message = parse_message(message_json);
  if (!message) {
    respond(std::unexpected(message.error()));
    return TRUE;
  }
  if (auto op = granted_operation(message->name, Grants{s.config.automation})) {
    shell_operation(*op, message->args, std::move(respond));
    return TRUE;
  }
  dispatch(s.config.commands, message->name, std::move(message->args), s.context, s.pool, std::move(respond));
  return TRUE;
}

}  // namespace

void PageQueue::emit(std::string_view event, std::string payload_json) {
  std::string script = "window.__olvixEvent?.(";
  json::append_string(script, event);
  script += ',';
  script += payload_json.empty() ? std::string("null") : payload_json;
  script += ')';
  push(Item{std::move(script), nullptr, nullptr});
}

void PageQueue::reply(WebKitScriptMessageReply* reply, JSCContext* context, std::string envelope) {
  push(Item{std::move(envelope), reply, context});
}

void PageQueue::push(Item item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  if (!scheduled_) {
    scheduled_ = true;
    // g_idle_add is safe from any thread; the window thread never waits on this queue.
    g_idle_add_full(G_PRIORITY_DEFAULT, &PageQueue::drain, this, nullptr);
  }
}

gboolean PageQueue::drain(gpointer data) {
  auto* self = static_cast<PageQueue*>(data);
  Item item;
  bool more = false;
  {
    std::lock_guard lock(self->mutex_);
    if (self->items_.empty()) {
      self->scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    item = std::move(self->items_.front());
    self->items_.pop_front();
    more = !self->items_.empty();
    if (!more) self->scheduled_ = false;
  }
  if (item.reply) {
    answer_now(item.reply, item.context, item.script);
    webkit_script_message_reply_unref(item.reply);
    g_object_unref(item.context);
  } else if (WebKitWebView* view = shell().view) {
    webkit_web_view_evaluate_javascript(view, item.script.data(), static_cast<gssize>(item.script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
  return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void install_bridge(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-with-reply-received::olvix", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "olvix", nullptr);
}

}  // namespace olvix::app::shell
