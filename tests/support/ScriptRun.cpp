// A project script run to its end. See ScriptRun.h.
#include "support/ScriptRun.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/TestPack.h"

// Only stdout comes back through the pipe; stderr goes to a file in the temporary directory, and
// timeout ends the command after 20 s.
ScriptEnd RunScript(const std::string& command) {
  TempDir dir;
  const std::string errors = dir.Path() + "/stderr";
  ScriptEnd end;
  std::FILE* pipe = popen(("timeout 20 " + command + " 2>" + ShellQuote(errors)).c_str(), "r");
  if (!pipe) return end;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) end.output.append(buffer, n);
  const int wait = pclose(pipe);
  // A shell ended by a signal gives -1.
  end.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  end.errors = ReadTextFile(errors);
  return end;
}
