// request_filter.cpp: the content filter that keeps every request of the page at home.
//
// The page is ours, but a script it loads by mistake, or a line pasted into it, must not reach
// anything outside: no http(s), ws(s), file or other scheme, whatever the element or call. The
// only addresses left are the page's own origin, the photo and map schemes, and blob:/data:
// (which carry bytes the page already holds). The filter runs in the web process before a
// request is made; no content-security header is involved.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <glib/gstdio.h>

#include "olvix/app/identity.hpp"
#include "shell_state.hpp"

namespace olvix::app::shell {

namespace {

// WebKit content-blocker rules: block everything, then let the own schemes through.
constexpr char rules[] = R"([
{"trigger":{"url-filter":".*"},"action":{"type":"block"}},
{"trigger":{"url-filter":"^app://localhost/"},"action":{"type":"ignore-previous-rules"}},
{"trigger":{"url-filter":"^photo://localhost/"},"action":{"type":"ignore-previous-rules"}},
{"trigger":{"url-filter":"^pmt://localhost/"},"action":{"type":"ignore-previous-rules"}},
{"trigger":{"url-filter":"^blob:"},"action":{"type":"ignore-previous-rules"}},
{"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}}
])";

struct FilterJob {
  WebKitUserContentManager* content;
  std::function<void()> ready;
};

[[noreturn]] void no_filter(const char* why) {
  // Without the filter the page would run unguarded: better not to show it at all.
  std::fprintf(stderr, "error while running Corvanti Olvix: the request filter could not be built: %s\n", why);
  std::fflush(stderr);
  _exit(101);
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<FilterJob*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (!filter) no_filter(error ? error->message : "no reason given");
  webkit_user_content_manager_add_filter(job->content, filter);
  webkit_user_content_filter_unref(filter);
  g_object_unref(source);
  auto ready = std::move(job->ready);
  g_object_unref(job->content);
  delete job;
  ready();
}

// WebKit keeps the compiled filter as a file; the user's cache folder, or a fresh temporary
// folder when that cannot be made.
std::string filter_folder() {
  std::string folder = std::string(g_get_user_cache_dir()) + "/" + std::string(app_identifier) + "/request-filter";
  if (g_mkdir_with_parents(folder.c_str(), 0700) == 0) return folder;
  GError* error = nullptr;
  gchar* temp = g_dir_make_tmp("olvix-filter-XXXXXX", &error);
  if (!temp) no_filter(error ? error->message : "no folder for it");
  folder = temp;
  g_free(temp);
  return folder;
}

}  // namespace

void install_request_filter(WebKitUserContentManager* content, std::function<void()> ready) {
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(filter_folder().c_str());
  GBytes* source = g_bytes_new_static(rules, sizeof rules - 1);
  auto* job = new FilterJob{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)), std::move(ready)};
  webkit_user_content_filter_store_save(store, "olvix-requests", source, nullptr, on_saved, job);
  g_bytes_unref(source);
}

}  // namespace olvix::app::shell
