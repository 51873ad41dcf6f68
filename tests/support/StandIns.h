// Stand-ins for the programs a script runs, first on its PATH, so that a test
// meets a moment of the script's work for certain, however short that work
// is and however loaded the machine: a stand-in writes a line to a file the
// test watches (MarkedRun::SignalWhenWritten) before the moment passes, and a
// held one waits there until the test has sent its signal. Each stand-in
// otherwise runs the real program, found on the test's own PATH.
#pragma once
#include <string>

#include "support/TestPack.h"

class StandIns {
 public:
  StandIns();

  // Every call of `program` writes "<program> <its arguments>" to the
  // announcements, then runs the real program, or `real` when given (a
  // program a script calls by the path returned).
  std::string Announce(const std::string& program, const std::string& real = "");
  // The call of `program` whose arguments hold `when`, after `realFirst`
  // such calls have run the real program, runs the shell command `work`
  // (given the call's arguments), writes "holds: <program> <its arguments>"
  // to the announcements and waits: a signal ends it with 0, as sox ends a
  // Ctrl-C'd mix, so the script cannot take its child's status for the
  // signal; Release lets it run the real program. Other calls run the real
  // program.
  void Hold(const std::string& program, const std::string& when, int realFirst = 0, const std::string& work = "");
  // A compiler launcher (CMAKE_CXX_COMPILER_LAUNCHER) that holds, as Hold,
  // the first compile whose command line holds `when`: the build calls its
  // compiler by the absolute path configured, never through PATH.
  std::string HoldingLauncher(const std::string& when);
  // Held calls run their real program from now on.
  void Release() const;

  // "PATH=" the stand-ins first, then the test's own PATH.
  std::string PathEntry() const;
  // The file the announcements go to.
  std::string Announcements() const;

 private:
  void Write(const std::string& name, const std::string& real, const std::string& when, int realFirst,
             const std::string& work);

  TempDir m_dir;
};
