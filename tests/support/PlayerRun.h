// Runs the built player as a child process in a working directory (usually a
// TempDir holding a test pack) and returns how it ended and what it logged on
// stderr. The child is ended when it outlives the time limit, with
// everything it started (a script's player and virtual screen), so a hung
// player fails its test instead of hanging the suite or outliving it.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct PlayerResult {
  int exitCode = -1000;  // exit status (255 for an exit code of -1), -1000 if killed
  bool timedOut = false;
  std::string log;       // everything the player wrote to stderr
};

struct PlayerOptions {
  // The command that runs the player: its words, then the player's path and
  // args (e.g. a script that plays it); empty: the player itself.
  std::vector<std::string> launcher;
  std::vector<std::string> args;
  std::vector<std::string> env;  // extra "NAME=value" entries
  double timeoutSeconds = 120.0;
  // Called once while the player runs, after it has logged `waitForLog`
  // (e.g. take screenshots, send Escape), on a thread of its own while its
  // log keeps being read; RunPlayer returns once it has finished.
  std::string waitForLog;
  std::function<void()> whileRunning;
  pid_t* childPid = nullptr;  // set to the child's process id once it is started
};

PlayerResult RunPlayer(const std::string& workDir, const PlayerOptions& options);

// The test process's environment with the given "NAME=value" entries, which
// replace inherited ones of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);
// The words as execve takes them, ended by a null; they point into `store`.
std::vector<char*> MakeArgv(std::vector<std::string>& store);
