#pragma once
// Runs a command line as an integrator would, with its output and exit status.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct CommandRun {
  int status;          // the exit status; -1 when the command could not run or did not exit
  std::string output;  // standard output, with standard error unless that is discarded
};

// What becomes of the command's standard error.
enum class StandardError { WithOutput, Discarded };

inline CommandRun RunCommand(const std::string& command,
                             StandardError error = StandardError::WithOutput) {
  const char* redirect = error == StandardError::WithOutput ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = popen((command + redirect).c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace testsupport
