// The shell operations the page may call: the granted set, exact names, the automation extra.
#include <gtest/gtest.h>

#include "olvix/app/grants.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app {
namespace {

TEST(Grants, OnlyTheGrantedOperationsAreKnown) {
  const std::string_view granted[] = {
      "event.listen", "event.unlisten", "event.emit", "event.emit_to", "app.name", "app.version",
      "app.identifier", "dialog.message", "dialog.open", "dialog.save", "process.exit", "process.restart",
      "updater.check", "updater.download", "updater.install", "updater.download_and_install"};
  for (auto name : granted) {
    EXPECT_TRUE(granted_operation(name, {})) << name;
    EXPECT_TRUE(granted_operation(name, {.automation = true})) << name;
  }
  const std::string_view refused[] = {"window.set_title", "dialog.ask", "process.Exit", "updater.check ",
                                      "shell.open", "fs.read_file", "", "event", "prefs_get"};
  for (auto name : refused) EXPECT_FALSE(granted_operation(name, {.automation = true})) << name;
}

TEST(Grants, TheDialogQueueExistsOnlyInTheAutomationBuild) {
  EXPECT_FALSE(granted_operation("test.dialog_answers", {}));
  EXPECT_EQ(granted_operation("test.dialog_answers", {.automation = true}), ShellOp::test_dialog_answers);
}

TEST(Grants, IdentityAnswersAreJsonStrings) {
  struct Case {
    ShellOp op;
    std::string_view text;
  };
  for (auto c : {Case{ShellOp::app_name, "Corvanti Olvix"}, Case{ShellOp::app_version, "0.1.1"},
                 Case{ShellOp::app_identifier, "ru.corvanti.olvix"}}) {
    auto answer = identity_answer(c.op);
    ASSERT_TRUE(answer);
    auto parsed = json::parse(*answer);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->get<std::string>(), c.text);
  }
  EXPECT_FALSE(identity_answer(ShellOp::dialog_open));
}

}  // namespace
}  // namespace olvix::app
