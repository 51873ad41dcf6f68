// The check every script test ends with: what a signal left running. A
// process still dying from its signal (a KILL not yet acted on, a trap
// still at work) is waited for and not named; one that lives on, whether it
// ignores the signal or never got it, is named and ended. The processes of
// a mark are found by their environment, which an exec blanks out for a
// moment: one that is running its next program is still found.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/MarkedRun.h"
#include "support/PlayerRun.h"
#include "support/TestPack.h"

TEST(EndSurvivors, NamesWhatLivesOnAndWaitsForWhatIsStillDying) {
  struct Case {
    const char* name;
    const char* body;  // run in the background of the script; says "ready" once the signal may come
    int signal;        // to the script's whole group, as a terminal sends it
    std::vector<std::string> survivors;
  };
  const Case cases[] = {
      {"killed", "echo ready; exec sleep 600", SIGKILL, {}},
      {"a trap that takes a while", "trap 'sleep 2; exit 0' TERM; echo ready; while :; do sleep 0.1; done", SIGTERM,
       {}},
      {"ignores the signal", "trap '' TERM; echo ready; exec sleep 600", SIGTERM, {"sleep 600 "}},
      {"in a session of its own", "exec setsid sh -c 'echo ready; exec sleep 601'", SIGTERM, {"sleep 601 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MarkedRun run({"/bin/sh", "-c", std::string("( ") + c.body + " ) & wait"}, dir.Path(), {}, dir.Path() + "/log");
    ASSERT_TRUE(run.WaitForWritten(run.LogPath(), {"ready"}, 60)) << run.Log();
    run.Signal(c.signal, true);
    EXPECT_EQ(run.Wait(kSecondsToEnd), 128 + c.signal);
    EXPECT_EQ(run.EndSurvivors(), c.survivors);
  }
}

TEST(ProcessesMarked, FindsAProcessThroughItsExecs) {
  TempDir dir;
  dir.WriteProgram("again", "#!/bin/sh\nexec \"$0\"\n");
  const std::string mark = NewMark("EXECS");
  std::vector<std::string> args = {dir.Path() + "/again"};
  std::vector<std::string> env = EnvironmentWith({mark});
  std::vector<char*> argv = MakeArgv(args);
  std::vector<char*> envp = MakeArgv(env);
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  while (ProcessesMarked(mark).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
  }
  int missed = 0;
  for (int look = 0; look < 300; ++look) missed += ProcessesMarked(mark).empty();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(missed, 0) << "of 300 looks";
}
