// on_a_display of tools/fuzz_shared.sh, as the fuzz scripts call it, running
// a stand-in for a fuzz target that would run for ten minutes: sent the
// signals of a Ctrl-C (to the whole process group), a kill (to the script)
// and a hang-up (to the script, or to the whole group as a closing terminal
// sends it, while the screen starts or once the target runs, as the two
// announce), the script ends within seconds with the signal's status, and the target and the script's
// virtual screen end with it, whether a display answered or not. When Xvfb
// does not start, the script says what Xvfb said.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "support/MarkedRun.h"
#include "support/PrivateScreen.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

namespace {

// on_a_display running `target` for ten minutes.
std::vector<std::string> OnADisplay(const std::string& target) {
  return {"/bin/bash", "-c",
          "set -euo pipefail; root=" + std::string(VELMORA_SOURCE_DIR) +
              "; . \"$root/tools/fuzz_shared.sh\"; on_a_display " + ShellQuote(target) + " 600"};
}

}  // namespace

TEST(FuzzTarget, ASignalEndsTheTargetAndTheScriptsScreenAtOnce) {
  struct Case {
    const char* name;
    bool display;     // a display answers; else the script starts a screen of its own
    int signal;
    bool wholeGroup;  // as a terminal sends it; else to the script alone, as kill does
    bool screenOnly;  // sent once the screen's process runs, maybe before the target; else once both run
    int status;
  };
  const Case cases[] = {
      {"kill, no display", false, SIGTERM, false, false, 143},
      {"Ctrl-C, no display", false, SIGINT, true, false, 130},
      {"hang-up, no display", false, SIGHUP, false, false, 129},
      {"hang-up to the group, no display", false, SIGHUP, true, false, 129},
      {"hang-up to the group, the screen starting", false, SIGHUP, true, true, 129},
      {"kill, on a display", true, SIGTERM, false, false, 143},
      {"Ctrl-C, on a display", true, SIGINT, true, false, 130},
      {"hang-up to the group, on a display", true, SIGHUP, true, false, 129},
  };
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // The target and the script's screen announce themselves.
  StandIns standIns;
  const std::string target = standIns.Announce("target", "/bin/sleep");
  standIns.Announce("Xvfb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(standIns.Announcements());
    MarkedRun run(OnADisplay(target), dir.Path(),
                  {"DISPLAY=" + (c.display ? screen.Display() : std::string()), standIns.PathEntry()},
                  dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    std::vector<std::string> moment;
    if (!c.display) moment.push_back("640x480x24");
    if (!c.screenOnly) moment.push_back("target 600");
    // Far less than the target's own time, which the script waited out when
    // it ran the target in the foreground.
    const MarkedRun::Ending end =
        run.SignalWhenWritten(standIns.Announcements(), moment, c.signal, c.wholeGroup, 60);
    EXPECT_EQ(end.status, c.status) << run.Log();
    EXPECT_LT(end.seconds, kSecondsToEnd);
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}

TEST(FuzzTarget, SaysWhatXvfbSaidWhenItDidNotStart) {
  TempDir dir;
  dir.WriteProgram("bin/Xvfb", "#!/bin/sh\necho 'Fatal server error:' >&2\necho '(EE) no screens found(EE) ' >&2\nexit 1\n");
  MarkedRun run(OnADisplay("/bin/sleep"), dir.Path(), {"DISPLAY=", "PATH=" + dir.Path() + "/bin:/usr/bin:/bin"},
                dir.Path() + "/log");
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Wait(60), 1) << run.Log();
  EXPECT_NE(run.Log().find("no display reachable, and Xvfb did not start; Xvfb's last words:\n"
                           "  Fatal server error:\n  no screens found\n"),
            std::string::npos)
      << run.Log();
  EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
}
