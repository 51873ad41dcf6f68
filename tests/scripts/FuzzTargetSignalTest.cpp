// on_a_display of tools/fuzz_shared.sh, as the fuzz scripts call it, running
// a stand-in for a fuzz target that would run for ten minutes: sent the
// signals of a Ctrl-C (to the whole process group), a kill and a hang-up,
// the script ends at once with the signal's status, and the target and the
// script's virtual screen end with it, whether a display answered or not.
#include <gtest/gtest.h>

#include <signal.h>

#include "support/MarkedRun.h"
#include "support/PrivateScreen.h"
#include "support/TestPack.h"

TEST(FuzzTarget, ASignalEndsTheTargetAndTheScriptsScreenAtOnce) {
  struct Case {
    const char* name;
    bool display;     // a display answers; else the script starts a screen of its own
    int signal;
    bool wholeGroup;  // as a terminal sends it; else to the script alone, as kill does
    int status;
  };
  const Case cases[] = {
      {"kill, no display", false, SIGTERM, false, 143},
      {"Ctrl-C, no display", false, SIGINT, true, 130},
      {"hang-up, no display", false, SIGHUP, false, 129},
      {"kill, on a display", true, SIGTERM, false, 143},
      {"Ctrl-C, on a display", true, SIGINT, true, 130},
  };
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // The stand-in's time comes in the environment: the script's own command
  // line must not read as the stand-in's.
  const std::vector<std::string> argv = {
      "/bin/bash", "-c",
      "set -euo pipefail; root=" + std::string(VELMORA_SOURCE_DIR) +
          "; . \"$root/tools/fuzz_shared.sh\"; on_a_display /bin/sleep \"$STAND_IN_SECONDS\""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedRun run(argv, dir.Path(), {"DISPLAY=" + (c.display ? screen.Display() : std::string()), "STAND_IN_SECONDS=600"},
                  dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    std::vector<std::string> programs = {"sleep 600"};
    if (!c.display) programs.push_back("640x480x24");
    // Far less than the target's own time, which the script waited out when
    // it ran the target in the foreground.
    EXPECT_EQ(run.SignalWhenRunning(programs, c.signal, c.wholeGroup, 60), c.status) << run.Log();
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}
