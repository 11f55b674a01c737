// schemes.cpp: the page's own origin app://localhost from the embedded files, and the photo
// and pmt schemes, whose bodies run on a thread of their own per request.
#include <pthread.h>

#include <cstring>
#include <string_view>

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include "olvix/app/asset_lookup.hpp"
#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/survey.hpp"
#include "shell_state.hpp"

namespace olvix::app::shell {

namespace {

// The path as the URI holds it, still percent-encoded: what the bodies parse.
std::string raw_path(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  auto slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  return std::string(path);
}

// `cross_origin`: whether the answer says any origin may read it, as the page's files and the
// tiles (fetched by the map's worker) do; photos are shown as images only and say nothing.
void finish(WebKitURISchemeRequest* request, SchemeResponse response, bool cross_origin) {
  GInputStream* stream = nullptr;
  gint64 length = 0;
  GBytes* body = nullptr;
  if (response.file) {
    // Streamed from the open file: WebKit reads it as it goes and the stream closes it.
    length = static_cast<gint64>(response.file.size());
    stream = g_unix_input_stream_new(response.file.release(), TRUE);
  } else {
    auto* bytes = new std::vector<std::uint8_t>(std::move(response.body));
    body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
    length = static_cast<gint64>(g_bytes_get_size(body));
    stream = g_memory_input_stream_new_from_bytes(body);
  }
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  // Scripts see only what is in the headers, the type included; the body's order is kept.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool has_origin = false;
  const char* type = nullptr;
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0) has_origin = true;
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) type = value.c_str();
  }
  if (cross_origin && !has_origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (type) webkit_uri_scheme_response_set_content_type(answer, type);
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  if (body) g_bytes_unref(body);
}

void on_app(WebKitURISchemeRequest* request, gpointer) {
  auto served = serve_asset(shell().config.assets, raw_path(request));
  SchemeResponse response;
  if (!served) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    response.body.assign(served.error().begin(), served.error().end());
  } else {
    response.status = 200;
    response.headers.emplace_back("Content-Type", std::string(served->content_type));
    response.body = std::move(served->body);
  }
  finish(request, std::move(response), true);
}

enum class Scheme { photo, pmt };

struct SchemeJob {
  Scheme scheme;
  WebKitURISchemeRequest* request;
  std::string path;
  SchemeResponse response;
};

gboolean finish_job(gpointer data) {
  auto* job = static_cast<SchemeJob*>(data);
  finish(job->request, std::move(job->response), job->scheme == Scheme::pmt);
  g_object_unref(job->request);
  delete job;
  return G_SOURCE_REMOVE;
}

void* run_job(void* data) {
  auto* job = static_cast<SchemeJob*>(data);
  auto& s = shell();
  if (job->scheme == Scheme::photo) {
    job->response = s.state ? commands::survey::photo_response(*s.state, job->path) : SchemeResponse{404, {}, {}, {}};
  } else {
    // tile_response answers every failure itself; this is only the net that keeps a surprise
    // on this thread (nothing above it) from ending the program.
    try {
      job->response = s.maps ? commands::maps::tile_response(*s.maps, job->path) : SchemeResponse{500, {}, {}, {}};
    } catch (...) {
      job->response = SchemeResponse{500, {}, {}, {}};
    }
  }
  // WebKit objects are touched on the window thread only.
  g_idle_add(finish_job, job);
  return nullptr;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto scheme = static_cast<Scheme>(GPOINTER_TO_INT(data));
  auto* job = new SchemeJob{scheme, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), raw_path(request), {}};
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int failed = pthread_create(&thread, &attributes, run_job, job);
  pthread_attr_destroy(&attributes);
  if (failed) {
    // No thread: answer at once rather than leave the page waiting.
    job->response = SchemeResponse{scheme == Scheme::photo ? 404 : 500, {}, {}, {}};
    finish_job(job);
  }
}

}  // namespace

void register_schemes(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* name : {"app", "photo", "pmt"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, name);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name);
  }
  webkit_web_context_register_uri_scheme(context, "app", on_app, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "photo", on_scheme, GINT_TO_POINTER(static_cast<int>(Scheme::photo)), nullptr);
  webkit_web_context_register_uri_scheme(context, "pmt", on_scheme, GINT_TO_POINTER(static_cast<int>(Scheme::pmt)), nullptr);
}

}  // namespace olvix::app::shell
