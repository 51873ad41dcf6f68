// What the tests share that run a clone's scripts with stand-ins for the
// programs those start: a script finds the project's root from where it
// lies, so linked into a folder of the test's own it builds, shoots and
// locks there, where the test puts stand-ins for what the script would
// otherwise find in the build tree; and the signals a terminal or kill
// sends it.
#pragma once
#include <string>
#include <vector>

// Links the named scripts of the clone's tools/ into root/tools; returns
// root.
std::string LinkTools(const std::string& root, const std::vector<std::string>& scripts);
// The fuzz script `script` and every script it sources, as LinkTools takes
// them.
std::vector<std::string> FuzzScript(const std::string& script);

struct ScriptSignal {
  const char* name;
  int signal;
  bool wholeGroup;  // as a terminal sends it; else to the script alone, as kill does
  int status;       // the script's exit status
};
// A hang-up to the whole group (a closing terminal), a kill to the script
// alone and a Ctrl-C.
const std::vector<ScriptSignal>& TerminalAndKillSignals();
