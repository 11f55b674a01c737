// dialogs.cpp: the native message, open and save dialogs, asynchronous, answering once.
#include "shell_state.hpp"

namespace olvix::app::shell {

namespace {

std::optional<std::string> text_of(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  const json::Value* v = json::find(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool flag_of(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return false;
  const json::Value* v = json::find(args, key);
  return v && v->is_boolean() && v->get<bool>();
}

struct MessageJob {
  DialogDone done;
  std::string ok_label;
  std::optional<std::string> cancel_label;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<MessageJob*>(data);
  std::string label = response == GTK_RESPONSE_OK || !job->cancel_label ? job->ok_label : *job->cancel_label;
  job->done(json::to_text(label));
  delete job;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct FileJob {
  DialogDone done;
  bool multiple;
  GtkFileChooserNative* chooser;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<FileJob*>(data);
  Answer answer = std::string("null");
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* item = files; item; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (job->multiple) answer = json::to_text(paths);
    else if (!paths.empty()) answer = json::to_text(paths.front());
  }
  job->done(std::move(answer));
  g_object_unref(job->chooser);
  delete job;
}

}  // namespace

void message_dialog(const json::Value& args, DialogDone done) {
  auto& s = shell();
  std::string message = text_of(args, "message").value_or("");
  std::string kind = text_of(args, "kind").value_or("info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING : kind == "error" ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO;
  auto* job = new MessageJob{std::move(done), text_of(args, "okLabel").value_or("OK"), text_of(args, "cancelLabel")};
  GtkWidget* dialog = gtk_message_dialog_new(s.window ? GTK_WINDOW(s.window) : nullptr, GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_of(args, "title").value_or("Corvanti Olvix").c_str());
  if (job->cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), job->cancel_label->c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), job->ok_label.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), job);
  gtk_widget_show(dialog);
}

void file_dialog(bool save, const json::Value& args, DialogDone done) {
  auto& s = shell();
  bool directory = !save && flag_of(args, "directory");
  bool multiple = !save && flag_of(args, "multiple");
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_of(args, "title").value_or(save ? "Сохранить" : "Открыть");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), s.window ? GTK_WINDOW(s.window) : nullptr,
                                                              action, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  if (args.is_object())
    if (const json::Value* filters = json::find(args, "filters"); filters && filters->is_array())
      for (const auto& f : *filters) {
        if (!f.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, text_of(f, "name").value_or("").c_str());
        if (const json::Value* extensions = json::find(f, "extensions"); extensions && extensions->is_array())
          for (const auto& e : *extensions)
            if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(files, filter);
      }
  if (auto path = text_of(args, "defaultPath")) {
    std::filesystem::path p(*path);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(files, p.c_str());
    } else if (save) {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(files, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(files, p.filename().c_str());
    }
  }
  auto* job = new FileJob{std::move(done), multiple, chooser};
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace olvix::app::shell
