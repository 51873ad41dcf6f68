// tools/screenshots.sh with a stand-in for the shooter that says it runs and
// then waits: sent a hang-up to its group (a closing terminal), a kill (to
// the script alone) or a Ctrl-C while the shooter runs on the script's own
// virtual screen, the script ends within seconds with the signal's status,
// and leaves no shooter, no screen and no temporary folder behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "scripts/PackBuilds.h"
#include "scripts/StandInRuns.h"
#include "support/MarkedRun.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

TEST(Screenshots, ASignalEndsTheShooterAndItsScreenWithinSeconds) {
  for (const ScriptSignal& c : TerminalAndKillSignals()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root =
        LinkTools(dir.Path() + "/root", {"screenshots.sh", "usage.sh", "signals.sh", "virtual_screen.sh"});
    dir.WriteProgram("root/build/production_shots",
                     "#!/bin/sh\necho \"stand-in shooter on display $DISPLAY\"\nsleep 600\n");
    dir.WriteProgram("bin/pngquant", "#!/bin/sh\necho 'stand-in pngquant: not to be reached' >&2\nexit 1\n");
    fs::create_directories(dir.Path() + "/tmp");
    MarkedRun run({"/bin/bash", root + "/tools/screenshots.sh"}, dir.Path(),
                  {"DISPLAY=", "TMPDIR=" + dir.Path() + "/tmp", "PATH=" + dir.Path() + "/bin:/usr/bin:/bin"},
                  dir.Path() + "/log");
    const MarkedRun::Ending end =
        run.SignalWhenWritten(run.LogPath(), {"stand-in shooter on display :"}, c.signal, c.wholeGroup, 120);
    EXPECT_EQ(end.status, c.status) << run.Log();
    EXPECT_LT(end.seconds, kSecondsToEnd);
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
    EXPECT_EQ(FolderContents(dir.Path() + "/tmp", 1), std::vector<std::string>{});
  }
}
