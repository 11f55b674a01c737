// The window under Xvfb: start-up order, second start, failed setup, the bridge from a real
// page, exit and restart. Run as `xvfb-run -a dbus-run-session -- app_gui_shell_test`.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "olvix/core/json.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Process {
  pid_t pid = -1;
  std::filesystem::path stderr_path;
  Clock::time_point started;
};

// Starts a program with extra environment; its standard error goes to a file.
Process start(const std::string& program, const std::map<std::string, std::optional<std::string>>& env,
              const std::filesystem::path& stderr_path) {
  Process p;
  p.stderr_path = stderr_path;
  p.started = Clock::now();
  p.pid = fork();
  if (p.pid == 0) {
    for (const auto& [name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    dup2(fd, 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

// The exit status, or none when it still runs after `limit`.
std::optional<int> wait_exit(const Process& p, std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    int status = 0;
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

void stop(const Process& p) {
  kill(p.pid, SIGTERM);
  if (!wait_exit(p, 5s)) {
    kill(p.pid, SIGKILL);
    wait_exit(p, 5s);
  }
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line starting with `prefix`, waiting up to `limit`.
std::optional<std::string> wait_line(const std::filesystem::path& path, std::string_view prefix,
                                     std::chrono::milliseconds limit, const Process* alive = nullptr) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    for (const auto& line : lines_of(path))
      if (line.starts_with(prefix)) return line;
    if (alive && waitpid(alive->pid, nullptr, WNOHANG) == alive->pid) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

std::string read_all(const std::filesystem::path& path) { return olvix::testing::read_file(path); }

class Window : public ::testing::Test {
 protected:
  olvix::testing::TempDir dir;
  std::filesystem::path report = dir / "report.txt";
  std::map<std::string, std::optional<std::string>> env(const std::string& scenario) {
    return {{"XDG_DATA_HOME", (dir / "data").string()},
            {"OLVIX_TEST_PAGE_DIR", OLVIX_TEST_PAGE_DIR},
            {"OLVIX_TEST_REPORT", report.string()},
            {"OLVIX_TEST_SCENARIO", scenario}};
  }
};

TEST_F(Window, IsCreatedHiddenThenShownAtItsSize) {
  if (shell_output("xwininfo -root").find("Width: 1920") == std::string::npos) GTEST_SKIP() << "needs 1920x1080";
  auto app = start(OLVIX_TEST_APP, env("stay"), dir / "stderr.txt");
  auto shown = wait_line(report, "shell shown", 20s, &app);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - app.started).count();
  ASSERT_TRUE(shown) << read_all(dir / "stderr.txt");
  auto created = wait_line(report, "shell created", 1s);
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, "shell created visible=0 size=1440x900");
  EXPECT_EQ(*shown, "shell shown fit=keep visible=1 size=1440x900");
  EXPECT_TRUE(wait_line(report, "ready", 20s, &app));
  std::printf("exec to window shown: %.0f ms\n", elapsed);
  // Centred on the 1920x1080 screen of the test display, and no smaller than 1024x600.
  auto tree = shell_output("xwininfo -root -tree");
  EXPECT_NE(tree.find("\"Corvanti Olvix\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("1440x900+240+90"), std::string::npos) << tree;
  // The 32x32 icon is on the window.
  auto icons = shell_output("for w in $(xdotool search --onlyvisible --name '^Corvanti Olvix$'); do xprop -id $w _NET_WM_ICON | head -c 60; echo; done");
  EXPECT_NE(icons.find("Icon (32 x 32)"), std::string::npos) << icons;
  stop(app);
}

// Run by its own test entry on a 1366x768 screen: the window does not fit and is maximized
// (with no window manager under Xvfb the size itself stays; the decision is what is checked).
TEST_F(Window, SmallScreenMaximizes) {
  auto tree = shell_output("xwininfo -root");
  if (tree.find("Width: 1366") == std::string::npos) GTEST_SKIP() << "needs a 1366x768 screen";
  auto app = start(OLVIX_TEST_APP, env("stay"), dir / "stderr.txt");
  auto shown = wait_line(report, "shell shown", 20s, &app);
  ASSERT_TRUE(shown) << read_all(dir / "stderr.txt");
  EXPECT_TRUE(shown->starts_with("shell shown fit=maximize visible=1")) << *shown;
  stop(app);
}

TEST_F(Window, ASecondStartRaisesTheFirstAndEndsWithZero) {
  auto first = start(OLVIX_TEST_APP, env("stay"), dir / "first.txt");
  ASSERT_TRUE(wait_line(report, "ready", 20s, &first)) << read_all(dir / "first.txt");
  auto second = start(OLVIX_TEST_APP, env("stay"), dir / "second.txt");
  auto status = wait_exit(second, 20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0) << read_all(dir / "second.txt");
  auto raised = wait_line(report, "shell second-start", 5s);
  ASSERT_TRUE(raised);
  EXPECT_EQ(*raised, "shell second-start visible=1 size=1440x900");
  // The second copy made no window and no page of its own.
  int shown = 0;
  for (const auto& line : lines_of(report)) shown += line.starts_with("shell shown");
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(wait_exit(first, 10ms));
  stop(first);
}

TEST_F(Window, TheReleaseProgramAlsoRunsAsOneCopy) {
  auto e = env("");
  auto first = start(OLVIX_APP, e, dir / "first.txt");
  bool mapped = false;
  for (int i = 0; i < 400 && !mapped; ++i) {
    mapped = shell_output("xwininfo -root -tree").find("\"Corvanti Olvix\": (\"corvanti-olvix\"") != std::string::npos;
    if (!mapped) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(mapped) << read_all(dir / "first.txt");
  std::printf("release program, exec to window mapped: %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - first.started).count());
  auto second = start(OLVIX_APP, e, dir / "second.txt");
  auto status = wait_exit(second, 20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(wait_exit(first, 10ms));
  stop(first);
}

TEST_F(Window, AFailedSetupPrintsTheStoreTextAndShowsNothing) {
  olvix::testing::write_file(dir / "data" / "ru.corvanti.olvix" / "store", "a plain file");
  auto app = start(OLVIX_TEST_APP, env("stay"), dir / "stderr.txt");
  auto status = wait_exit(app, 20s);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  std::string err = read_all(dir / "stderr.txt");
  EXPECT_NE(err.find("Failed to setup app: error encountered during setup hook: Ошибка доступа к хранилищу: "),
            std::string::npos)
      << err;
  for (const auto& line : lines_of(report)) EXPECT_FALSE(line.starts_with("shell shown")) << line;
  EXPECT_FALSE(wait_line(report, "ready", 10ms));
}

TEST_F(Window, WithoutAnyDataFolderTheSetupFailsWithUnknownPath) {
  auto e = env("stay");
  e["XDG_DATA_HOME"] = std::nullopt;
  e["HOME"] = std::nullopt;
  auto app = start(OLVIX_APP, e, dir / "stderr.txt");
  auto status = wait_exit(app, 20s);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_NE(read_all(dir / "stderr.txt").find("Failed to setup app: error encountered during setup hook: unknown path"),
            std::string::npos)
      << read_all(dir / "stderr.txt");
}

TEST_F(Window, WithoutADisplayTheShellCannotBeBuilt) {
  auto e = env("stay");
  e["DISPLAY"] = std::nullopt;
  e["WAYLAND_DISPLAY"] = std::nullopt;
  auto app = start(OLVIX_APP, e, dir / "stderr.txt");
  auto status = wait_exit(app, 20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(read_all(dir / "stderr.txt").find("error while running Corvanti Olvix: "), std::string::npos)
      << read_all(dir / "stderr.txt");
}

TEST_F(Window, ThePageCallsCommandsAndShellOperations) {
  auto app = start(OLVIX_TEST_APP, env("bridge"), dir / "stderr.txt");
  auto line = wait_line(report, "result ", 60s, &app);
  ASSERT_TRUE(line) << read_all(dir / "stderr.txt") << "\n" << read_all(report);
  auto status = wait_exit(app, 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  auto parsed = olvix::json::parse(line->substr(7));
  ASSERT_TRUE(parsed) << *line;
  const auto& r = *parsed;
  std::printf("result: %s\n", line->c_str());
  EXPECT_TRUE(r["location"].get<std::string>().ends_with("/ru.corvanti.olvix/store"));
  EXPECT_EQ(r["notFound"], olvix::json::Value({{"ok", false}, {"error", "Command nope not found"}}));
  EXPECT_EQ(r["caseName"]["error"], "Command Store_location not found");
  // `date` is the first key missing in decoding order.
  EXPECT_EQ(r["refusal"]["error"],
            "invalid args `date` for command `survey_create`: command survey_create missing required key date");
  EXPECT_EQ(r["argsNotObject"]["error"],
            "invalid args `objectId` for command `survey_get`: command survey_get missing required key objectId");
  EXPECT_EQ(r["badMessage"]["ok"], false);
  EXPECT_TRUE(r["badMessage"]["error"].get<std::string>().starts_with("invalid message: "));
  EXPECT_EQ(r["identity"], olvix::json::Value({"Corvanti Olvix", "0.1.1", "ru.corvanti.olvix"}));
  EXPECT_EQ(r["notGranted"]["error"], "Command window.set_title not found");
  EXPECT_EQ(r["noAutomation"]["error"], "Command test.dialog_answers not found");
  EXPECT_EQ(r["longAnswer"], 30);
  std::vector<int> expected(30);
  for (int i = 0; i < 30; ++i) expected[i] = i;
  EXPECT_EQ(r["events"].get<std::vector<int>>(), expected);
  EXPECT_GE(r["shortDuring"].get<int>(), 1);
  EXPECT_EQ(r["emitted"], olvix::json::Value::parse(R"([{"n":1}])"));
  EXPECT_EQ(r["photo"]["width"], 16) << r["photo"].dump();
  // Photo answers carry no cross-origin header: scripts of the page, and of its worker, cannot
  // read them, while tiles stay readable.
  EXPECT_EQ(r["photoFetch"]["ok"], false) << r["photoFetch"].dump();
  EXPECT_EQ(r["photoMissing"]["error"], true) << r["photoMissing"].dump();
  EXPECT_EQ(r["manyPhotos"], 40);
  EXPECT_EQ(r["tile"]["ok"], true) << r["tile"].dump();
  EXPECT_TRUE(r["worker"]["photo"].is_string() && r["worker"]["photo"].get<std::string>().starts_with("error"))
      << r["worker"].dump();
  EXPECT_TRUE(r["worker"]["tile"].is_number()) << r["worker"].dump();
  EXPECT_EQ(r["startPage"]["status"], 200);
  EXPECT_EQ(r["startPage"]["type"], "text/html");
  EXPECT_EQ(r["stayed"], "app://localhost/index.html");
  // The page's clock counts whole milliseconds: the mean says more than the median.
  std::printf("round trip over 1000 calls: mean %.3f ms, median %.0f ms, 99th percentile %.0f ms\n",
              r["roundTripMeanMs"].get<double>(), r["roundTripMedianMs"].get<double>(),
              r["roundTripP99Ms"].get<double>());
  EXPECT_LE(r["roundTripMedianMs"].get<double>(), 2.0);
}

// Each dialog is answered from the keyboard once the page says it opens it.
TEST_F(Window, DialogsAnswerTheLabelPressedOrNothing) {
  auto app = start(OLVIX_TEST_APP, env("dialogs"), dir / "stderr.txt");
  // {line the page writes before opening the dialog, the dialog's title or "" for a message, key}
  struct Step {
    std::string line, title, key;
  };
  const Step steps[] = {{"dialog message-return", "", "Return"},
                        {"dialog message-escape", "", "Escape"},
                        {"dialog info-escape", "", "Escape"},
                        {"dialog open-escape", "Открыть", "Escape"},
                        {"dialog save-escape", "Сохранить", "Escape"},
                        {"dialog save-return", "Сохранить", "Return"}};
  const auto answered = [&](const std::string& line) {
    auto lines = lines_of(report);
    return !lines.empty() && lines.back() != line;
  };
  for (const auto& [line, title, key] : steps) {
    ASSERT_TRUE(wait_line(report, line, 20s, &app)) << line << "\n" << read_all(report) << read_all(dir / "stderr.txt");
    // The dialog takes a moment to map and take the focus, and the page a moment to report the
    // answer. A key is sent again only while that same dialog is still up: a second key sent
    // after it closed would answer the page's next dialog.
    std::string window;
    for (int attempt = 0; attempt < 40 && !answered(line); ++attempt) {
      std::this_thread::sleep_for(250ms);
      if (title.empty()) {
        if (attempt % 8 == 0) shell_output("xdotool key " + key + " 2>/dev/null");
        continue;
      }
      // With no window manager under Xvfb the file chooser does not take the focus itself.
      if (window.empty()) {
        window = shell_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
        while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
        if (window.empty()) continue;
      } else if (shell_output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").find(window) ==
                 std::string::npos) {
        continue;  // closed: its answer is on the way
      } else if (attempt % 8 != 0) {
        continue;
      }
      shell_output("timeout 5 xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
    }
  }
  auto result = wait_line(report, "dialogs ", 20s, &app);
  ASSERT_TRUE(result) << read_all(report);
  auto r = olvix::json::parse(result->substr(8));
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["pressedOk"], "Удалить");
  EXPECT_EQ((*r)["escaped"], "Отмена");
  EXPECT_EQ((*r)["info"], "OK");
  EXPECT_TRUE((*r)["open"].is_null()) << r->dump();
  EXPECT_TRUE((*r)["save"].is_null()) << r->dump();
  // Accepted with the name given: the full path comes back.
  EXPECT_EQ((*r)["saved"], (*r)["folder"].get<std::string>() + "/act.pdf") << r->dump();
  stop(app);
}

TEST_F(Window, ExitEndsWithTheCodeGiven) {
  auto app = start(OLVIX_TEST_APP, env("exit"), dir / "stderr.txt");
  auto status = wait_exit(app, 30s);
  ASSERT_TRUE(status) << read_all(dir / "stderr.txt");
  EXPECT_EQ(*status, 3);
  EXPECT_TRUE(wait_line(report, "ready", 10ms));
}

// The children of `pid` that ended and were never reaped.
int zombie_children(pid_t pid) {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // pid (name) state ppid ...: the name may hold spaces, so read after its last ")".
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    zombies += parent == pid && state == 'Z';
  }
  return zombies;
}

bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  return std::getline(in, stat) && stat.substr(stat.rfind(')') + 2, 1) != "Z";
}

TEST_F(Window, RestartComesBackHoldingTheName) {
  auto app = start(OLVIX_TEST_APP, env("restart"), dir / "stderr.txt");
  auto first = wait_line(report, "stage1 ", 20s, &app);
  ASSERT_TRUE(first) << read_all(dir / "stderr.txt");
  EXPECT_EQ(*first, "stage1 " + std::to_string(app.pid));
  // A new process comes up and the old one ends, taking its web and network processes along.
  auto second_stage = wait_line(report, "stage2 ", 20s);
  ASSERT_TRUE(second_stage) << read_all(dir / "stderr.txt") << read_all(report);
  pid_t restarted = std::stoi(second_stage->substr(7));
  EXPECT_NE(restarted, app.pid);
  auto old_status = wait_exit(app, 10s);
  ASSERT_TRUE(old_status) << "the old process still runs";
  EXPECT_EQ(*old_status, 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(zombie_children(restarted), 0);
  // A new start now finds the restarted copy and raises it.
  auto second = start(OLVIX_TEST_APP, env("stay"), dir / "second.txt");
  auto status = wait_exit(second, 20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(wait_line(report, "shell second-start", 5s));
  EXPECT_TRUE(alive(restarted));
  kill(restarted, SIGTERM);
  for (int i = 0; i < 500 && alive(restarted); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive(restarted));
}

// A TCP listener on 127.0.0.1 that counts the connections it is offered.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        ++accepted_;
        close(client);
      }
    });
  }
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST_F(Window, NoRequestOfThePageLeavesIt) {
  Listener listener;
  ASSERT_GT(listener.port(), 0);
  {
    // The listener itself takes connections.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
    ASSERT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(probe);
    for (int i = 0; i < 200 && listener.accepted() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(listener.accepted(), 1);
  }
  auto app = start(OLVIX_TEST_APP, env("outside:" + std::to_string(listener.port())), dir / "stderr.txt");
  auto line = wait_line(report, "outside ", 60s, &app);
  ASSERT_TRUE(line) << read_all(dir / "stderr.txt") << read_all(report);
  std::printf("%s\n", line->c_str());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(listener.accepted(), 1) << "the page reached the listener";
  auto r = olvix::json::parse(line->substr(8));
  ASSERT_TRUE(r) << *line;
  EXPECT_EQ((*r)["fetch"]["ok"], false);
  EXPECT_EQ((*r)["xhr"], "error");
  EXPECT_EQ((*r)["img"]["error"], true);
  EXPECT_EQ((*r)["script"], "error");
  EXPECT_EQ((*r)["style"], "error");
  EXPECT_EQ((*r)["socket"], "error");
  EXPECT_EQ((*r)["events"], "error");
  EXPECT_EQ((*r)["beacon"], false);  // not even queued
  EXPECT_EQ((*r)["file"]["ok"], false);
  EXPECT_TRUE((*r)["worker"]["outside"].get<std::string>().starts_with("error")) << (*r)["worker"].dump();
  EXPECT_EQ((*r)["own"]["value"], 200) << r->dump();
  EXPECT_EQ((*r)["tile"]["ok"], true) << r->dump();
  stop(app);
}

// The release window's settings: no developer extras, no inspector in the context menu, the
// web process in its sandbox; the automation build's settings beside them.
TEST_F(Window, OnlyTheAutomationBuildOffersTheInspector) {
  for (bool automation : {false, true}) {
    SCOPED_TRACE(automation ? "automation" : "release");
    std::filesystem::remove(report);
    auto e = env("stay");
    e["OLVIX_TEST_AUTOMATION"] = automation ? "1" : "0";
    auto app = start(OLVIX_TEST_APP, e, dir / "stderr.txt");
    auto settings = wait_line(report, "shell settings ", 20s, &app);
    ASSERT_TRUE(settings) << read_all(dir / "stderr.txt");
    EXPECT_TRUE(settings->starts_with(automation ? "shell settings developer-extras=1 sandbox=1"
                                                 : "shell settings developer-extras=0 sandbox=1"))
        << *settings;
    ASSERT_TRUE(wait_line(report, "ready", 20s, &app)) << read_all(dir / "stderr.txt");
    // A right click on the page opens its context menu.
    std::optional<std::string> menu;
    for (int attempt = 0; attempt < 10 && !menu; ++attempt) {
      shell_output("w=$(xdotool search --onlyvisible --name '^Corvanti Olvix$' | head -n 1); "
                   "xdotool mousemove --window $w 200 200 click 3 2>/dev/null");
      menu = wait_line(report, "shell context-menu ", 1s, &app);
    }
    ASSERT_TRUE(menu) << read_all(report);
    EXPECT_TRUE(menu->starts_with(automation ? "shell context-menu inspect=1" : "shell context-menu inspect=0")) << *menu;
    shell_output("xdotool key Escape 2>/dev/null");
    stop(app);
  }
}

}  // namespace
