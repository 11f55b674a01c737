// tools.hpp: running the outside readers (qpdf, poppler, xmllint, LibreOffice, python3) that
// check the writers' real output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace olvix::report::testing {

// Whether the tool is on PATH; a test skips itself when it is not.
inline bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The command's standard output and error together, and its exit status (-1 when it did not exit).
inline std::pair<std::string, int> run_tool(const std::string& command) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace olvix::report::testing
