/*
 * Helps tests run the clone's scripts from a folder of their own: links chosen tools/ scripts into
 * it, names a fuzz script with the scripts it sources, and lists three signals with their exit
 * statuses.
 */
#include "scripts/StandInRuns.h"

#include <signal.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string LinkTools(const std::string& root, const std::vector<std::string>& scripts) {
  fs::create_directories(root + "/tools");
  // create_symlink throws if root/tools already holds that name, so each root takes each script
  // once.
  for (const std::string& script : scripts)
    fs::create_symlink(std::string(VELMORA_SOURCE_DIR) + "/tools/" + script, root + "/tools/" + script);
  return root;
}

std::vector<std::string> FuzzScript(const std::string& script) {
  return {script, "fuzz_shared.sh", "signals.sh", "usage.sh", "build_turn.sh"};
}

const std::vector<ScriptSignal>& TerminalAndKillSignals() {
  // Each status is 128 plus the signal number, as bash reports a death by signal; for example,
  // SIGHUP is 1, giving 129.
  static const std::vector<ScriptSignal> signals = {
      {"hang-up to the group", SIGHUP, true, 129},
      {"kill", SIGTERM, false, 143},
      {"Ctrl-C", SIGINT, true, 130},
  };
  return signals;
}
