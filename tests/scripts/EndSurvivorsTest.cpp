// The check every script test ends with: what a signal left running. A
// process still dying from its signal (a KILL not yet acted on, a trap
// still at work) is waited for and not named; one that lives on, whether it
// ignores the signal or never got it, is named and ended.
#include <gtest/gtest.h>

#include <signal.h>

#include "support/MarkedRun.h"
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
