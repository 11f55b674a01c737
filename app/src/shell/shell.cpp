// shell.cpp: start-up in order, the window main, the second start, exit and restart.
#include "shell.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "olvix/app/data_dir.hpp"
#include "olvix/app/fit.hpp"
#include "olvix/app/identity.hpp"
#include "olvix/core/file.hpp"
#include "shell_state.hpp"

namespace olvix::app::shell {

namespace {

Shell* the_shell = nullptr;

constexpr int window_width = 1440;
constexpr int window_height = 900;
constexpr int min_width = 1024;
constexpr int min_height = 600;
constexpr int icon_side = 32;
constexpr std::size_t config_stack_bytes = 8 * 1024 * 1024;

// The window icon: the carried picture, or, in a tree without it, a ring in the brand colours
// drawn once; 32×32 RGBA, 4096 bytes, rows top to bottom.
GdkPixbuf* make_icon() {
  static std::uint8_t pixels[icon_side * icon_side * 4];
  auto carried = window_icon_rgba();
  if (carried.size() == sizeof pixels) {
    std::copy(carried.begin(), carried.end(), pixels);
    return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon_side, icon_side, icon_side * 4, nullptr,
                                    nullptr);
  }
  for (int row = 0; row < icon_side; ++row)
    for (int col = 0; col < icon_side; ++col) {
      double dx = col + 0.5 - icon_side / 2.0, dy = row + 0.5 - icon_side / 2.0;
      double r = std::sqrt(dx * dx + dy * dy);
      std::uint8_t* p = pixels + (row * icon_side + col) * 4;
      bool disc = r <= 15.5, ring = r >= 7 && r <= 11;
      p[0] = ring ? 0xff : 0x0b;
      p[1] = ring ? 0xff : 0x3d;
      p[2] = ring ? 0xff : 0x5c;
      p[3] = disc ? 0xff : 0x00;
    }
  return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon_side, icon_side, icon_side * 4, nullptr,
                                  nullptr);
}

Fit fit_window(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  FitQuery query;
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    // GTK 3 measures geometry in logical pixels; the decision works in physical ones.
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    double scale = gdk_monitor_get_scale_factor(monitor);
    query.monitor = FitQuery::Monitor{area.width * scale, area.height * scale, scale};
  }
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  double window_scale = gdk_window ? gdk_window_get_scale_factor(gdk_window) : 0;
  if (window_scale > 0) {
    query.scale_for_width = window_scale;
    query.scale_for_height = window_scale;
  }
  double inner_scale = query.scale_for_width.value_or(query.monitor ? query.monitor->scale : 1);
  query.inner_width_px = width * inner_scale;
  query.inner_height_px = height * inner_scale;
  Fit fit = fit_to_screen(query);
  if (fit == Fit::maximize) gtk_window_maximize(window);
  return fit;
}

[[noreturn]] void failed_setup(const std::string& text) {
  std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", text.c_str());
  std::fflush(stderr);
  _exit(1);
}

void trace(Shell& s, std::string_view step) {
  if (!s.config.trace) return;
  int width = 0, height = 0;
  if (s.window) gtk_window_get_size(GTK_WINDOW(s.window), &width, &height);
  bool visible = s.window && gtk_widget_get_visible(s.window);
  s.config.trace(fmt::format("{} visible={} size={}x{}", step, visible ? 1 : 0, width, height));
}

// The start-up step: data directory, state, maps, then fit and show the hidden window.
void setup(Shell& s) {
  auto dir = data_dir(process_environment());
  if (!dir) failed_setup(dir.error());
  auto state = AppState::new_(*dir);
  if (!state) failed_setup(state.error());
  s.data_dir = *dir;
  s.state = std::move(*state);
  s.maps = commands::maps::Maps::new_(s.config.resource_dir, s.data_dir);
  s.network = commands::maps::Network::configured();
  // The automation build's test configuration points both clients at the test servers.
  if (!s.config.map_servers.empty()) s.network.servers = s.config.map_servers;
  if (s.config.automation && s.config.updater.ca_bundle) s.network.client.ca_file = s.config.updater.ca_bundle;
  s.context = Context{s.state.get(), s.maps.get(), &s.network, &s.page, s.data_dir, s.config.resource_dir};
  if (s.window && s.view) {
    Fit fit = fit_window(GTK_WINDOW(s.window));
    gtk_widget_show_all(s.window);
    gtk_window_present(GTK_WINDOW(s.window));
    trace(s, fit == Fit::maximize ? "shown fit=maximize" : "shown fit=keep");
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only our own origin may be shown: a link or a script cannot take the window elsewhere.
  if (!uri || !g_str_has_prefix(uri, "app://localhost/")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return shell().view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(product_title).c_str());
  webkit_application_info_set_version(info, 0, 1, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// The inspector's item exists in the automation build only; the release build turns developer
// extras off, so WebKit adds none, and any that came anyway is taken out.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  auto& s = shell();
  if (!s.config.automation) {
    for (GList* item = webkit_context_menu_get_items(menu); item;) {
      GList* next = item->next;
      auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
      if (webkit_context_menu_item_get_stock_action(entry) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
        webkit_context_menu_remove(menu, entry);
      item = next;
    }
  }
  int inspect = 0;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    inspect += webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(item->data)) ==
               WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
  trace(s, fmt::format("context-menu inspect={}", inspect));
  return FALSE;
}

void build_window(Shell& s) {
  WebKitWebContext* context = webkit_web_context_new();
  // The page reads in Russian whatever the system's locale: its native date fields and the
  // script's default locale follow these languages, not LANG (3 January is 03.01.2027).
  const gchar* const languages[] = {"ru-RU", "ru", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  // The web process runs in WebKit's bubblewrap sandbox, set before it is first started; the
  // automation build too, so the journeys drive the page as it runs in a release.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  register_schemes(context);
  bool automated = s.config.automation && s.automation_requested;
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(content);
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                        "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_developer_extras(settings, s.config.automation ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(s.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  trace(s, fmt::format("settings developer-extras={} sandbox={}", webkit_settings_get_enable_developer_extras(settings) ? 1 : 0,
                       webkit_web_context_get_sandbox_enabled(context) ? 1 : 0));

  s.window = gtk_application_window_new(s.application);
  GtkWindow* window = GTK_WINDOW(s.window);
  gtk_window_set_title(window, std::string(product_title).c_str());
  gtk_window_set_default_size(window, window_width, window_height);
  GdkGeometry hints{};
  hints.min_width = min_width;
  hints.min_height = min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkPixbuf* icon = make_icon();
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  gtk_widget_show(GTK_WIDGET(s.view));  // the window itself stays hidden until setup
  // The page is loaded once the request filter is in place, so not even its first request
  // goes out unfiltered.
  install_request_filter(content, [view = s.view] { webkit_web_view_load_uri(view, "app://localhost/index.html"); });
  g_object_unref(content);
  g_object_unref(context);
}

// The second start: raise the running window. Its arguments are not used.
void present_window(Shell& s) {
  if (!s.window) return;
  GtkWindow* window = GTK_WINDOW(s.window);
  gtk_window_deiconify(window);
  gtk_widget_show(s.window);
  gtk_window_present(window);
}

void on_activate(GApplication*, gpointer) {
  auto& s = shell();
  if (s.window) {
    present_window(s);
    trace(s, "second-start");
    return;
  }
  build_window(s);
  trace(s, "created");
  setup(s);
}

struct ConfigJob {
  std::function<Config()> make;
  std::optional<Config> config;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  job->config = job->make();
  return nullptr;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1 << 20)) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Automation only: the update endpoint, the map servers and a CA bundle for the test servers.
void apply_test_config(Shell& s) {
  if (!s.test_config) return;
  auto text = read_small_file(*s.test_config);
  if (!text) return;
  auto value = json::parse(*text);
  if (!value || !value->is_object()) {
    std::fprintf(stderr, "error while running Corvanti Olvix: the test configuration %s is no JSON object\n",
                 s.test_config->c_str());
    _exit(101);
  }
  if (const json::Value* v = json::find(*value, "updateEndpoint"); v && v->is_string())
    s.config.updater.endpoint = v->get<std::string>();
  if (const json::Value* v = json::find(*value, "updatePubkey"); v && v->is_string())
    s.config.updater.pubkey = v->get<std::string>();
  if (const json::Value* v = json::find(*value, "caBundle"); v && v->is_string())
    s.config.updater.ca_bundle = v->get<std::string>();
  if (const json::Value* v = json::find(*value, "mapServers"); v && v->is_array()) {
    s.config.map_servers.clear();
    for (const auto& server : *v)
      if (server.is_string()) s.config.map_servers.push_back(server.get<std::string>());
  }
}

}  // namespace

Shell& shell() { return *the_shell; }

void exit_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void restart_process() {
  auto& s = shell();
  // Give the single-instance name back first; else the new process would find it taken and
  // end at once as a second start.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(s.application))) {
    GVariant* result = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ReleaseName",
                                                   g_variant_new("(s)", std::string(app_identifier).c_str()),
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (result) g_variant_unref(result);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  // A new process, then this one ends: exec'ing in place would keep the old web and network
  // processes as unreaped children of the new program.
  std::vector<char*> argv{const_cast<char*>(s.executable.c_str())};
  for (int i = 0; i < s.argc; ++i) argv.push_back(s.argv[i]);
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_FILE_AND_ARGV_ZERO, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "error while running Corvanti Olvix: restart failed: %s\n", error ? error->message : "");
    std::fflush(nullptr);
    _exit(101);
  }
  exit_process(0);
}

void run(std::function<Config()> make_config, int argc, char** argv) {
  auto* s = new Shell();  // lives until the process ends
  the_shell = s;
  s->argc = argc;
  s->argv = argv;
  std::error_code ec;
  s->executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) s->executable = argv[0];

  // The configuration, with its embedded file table, is built on a thread of its own with a
  // large stack, and joined before anything else starts.
  ConfigJob job{std::move(make_config), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, config_stack_bytes);
  pthread_t thread;
  if (int error = pthread_create(&thread, &attributes, build_config, &job)) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    _exit(101);
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "creating the generated configuration failed\n");
    _exit(101);
  }
  s->config = std::move(*job.config);

  // Our own options exist only in the automation build; the release build takes none.
  if (s->config.automation)
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      if (arg == "--automation") s->automation_requested = true;
      else if (arg == "--test-config" && i + 1 < argc) s->test_config = argv[++i];
      else if (arg.starts_with("--test-config=")) s->test_config = std::string(arg.substr(14));
    }
  apply_test_config(*s);

  // Without a display no window can exist: end before anything else starts.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Corvanti Olvix: cannot open the display\n");
    _exit(101);
  }
  GApplicationFlags flags = s->config.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  s->application = gtk_application_new(std::string(app_identifier).c_str(), flags);
  if (!s->application) {
    std::fprintf(stderr, "error while running Corvanti Olvix: the application could not be created\n");
    _exit(101);
  }
  g_set_application_name(std::string(product_title).c_str());
  g_signal_connect(s->application, "activate", G_CALLBACK(on_activate), nullptr);
  // Arguments are ours or ignored; GApplication would refuse file arguments it cannot open.
  // Without a session bus GApplication warns and runs unguarded, as a copy of its own.
  char* plain_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(s->application), 1, plain_argv);
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace olvix::app::shell
