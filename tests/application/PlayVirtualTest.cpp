// tools/play_virtual.sh, which ./play.sh ends with when no display is
// reachable, running the built player with test packs: it says where the
// play goes, plays on a virtual screen of its own, passes the player's
// status on, and ends the player and the screen with it within seconds on
// INT, TERM and HUP, to the script alone or to its whole process group as a
// terminal sends them. Xvfb's own words when it does not start, another display
// number when the one it tried is in use; a player run of the test support
// that times out ends the script's screen too.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "support/MarkedRun.h"
#include "support/PlayerRun.h"
#include "support/SequenceText.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

namespace {

const char* const kSaysWhere =
    "play.sh: no display, so the production plays on a virtual 640x480 screen nobody sees; "
    "to watch it, run ./play.sh where DISPLAY names a display you see (a desktop session, or ssh -X)\n";

// The script's words, then the player's.
const std::vector<std::string> kScript = {"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/tools/play_virtual.sh"};
const std::vector<std::string> kPlayer = {VELMORA_PLAYER_PATH, "-640x480"};

std::vector<std::string> PlayVirtual() {
  std::vector<std::string> argv = kScript;
  argv.insert(argv.end(), kPlayer.begin(), kPlayer.end());
  return argv;
}

// A pack whose production plays for `frames`, in dir.
bool PackOf(const TempDir& dir, int frames) {
  return BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxBase", "fx", 0, frames)})}});
}

}  // namespace

TEST(PlayVirtual, SaysWherePlaysEndsWithThePlayerAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    int frames;          // of the production, played by the clock; 0: no pack at all
    const char* moment;  // the signal waits for this in the output (the player has its context)...
    bool announced;      // ...or among the announcements (the screen, maybe not accepting clients yet)
    int signal;          // 0: none, the run ends by itself
    bool wholeGroup;     // as a terminal sends it; else to the script alone, as kill does
    int status;
  };
  const Case cases[] = {
      {"played to its end", 60, nullptr, false, 0, false, 0},
      {"the player cannot start", 0, nullptr, false, 0, false, 1},
      {"Ctrl-C", 216000, "OpenGL Version", false, SIGINT, true, 130},
      {"kill", 216000, "OpenGL Version", false, SIGTERM, false, 143},
      {"hang-up to the script", 216000, "OpenGL Version", false, SIGHUP, false, 129},
      {"hang-up to the group, playing", 216000, "OpenGL Version", false, SIGHUP, true, 129},
      {"hang-up to the group, the screen starting", 216000, "640x480x24", true, SIGHUP, true, 129},
  };
  // The screen announces itself.
  StandIns standIns;
  standIns.Announce("Xvfb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.frames > 0) {
      ASSERT_TRUE(PackOf(dir, c.frames));
    }
    std::filesystem::remove(standIns.Announcements());
    MarkedRun run(PlayVirtual(), dir.Path(), {"DISPLAY=", standIns.PathEntry()}, dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    if (c.signal) {
      const std::string written = c.announced ? standIns.Announcements() : run.LogPath();
      const MarkedRun::Ending end = run.SignalWhenWritten(written, {c.moment}, c.signal, c.wholeGroup, 120);
      EXPECT_EQ(end.status, c.status) << run.Log();
      EXPECT_LT(end.seconds, kSecondsToEnd);
    } else {
      EXPECT_EQ(run.Wait(120), c.status) << run.Log();
    }
    EXPECT_EQ(run.Log().find(kSaysWhere), 0u) << run.Log();
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}

// Xvfb stood in for by a script first on the PATH: one that fails gives its
// reason in the script's message; one that finds its display in use unless
// it is given one (it then starts the real server, which may find that one
// taken as well) lets the production play on another.
TEST(PlayVirtual, SaysWhyXvfbDidNotStartAndTriesAnotherDisplayWhenItsIsInUse) {
  struct Case {
    const char* name;
    const char* xvfb;  // the stand-in's body
    int status;
    const char* says;  // what the output holds
  };
  const Case cases[] = {
      {"fails", "echo '(EE) ' >&2; echo 'Fatal server error:' >&2; echo \"(EE) Couldn't add screen 0(EE) \" >&2; exit 1",
       1, "play.sh: Xvfb did not start; Xvfb's last words:\n  Fatal server error:\n  Couldn't add screen 0\n"},
      {"says nothing", "exit 1", 1, "play.sh: Xvfb did not start; Xvfb wrote nothing\n"},
      {"every display in use",
       "n=0; case $1 in :*) n=${1#:};; esac; echo \"(EE) Server is already active for display $n\" >&2; exit 1", 1,
       "play.sh: Xvfb did not start; Xvfb's last words:\n  Server is already active for display "},
      {"its display in use",
       "case $1 in :*) exec /usr/bin/Xvfb \"$@\";; esac\n"
       "echo '(EE) Server is already active for display 0' >&2; exit 1",
       0, "OpenGL Version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(PackOf(dir, 60));
    dir.WriteProgram("bin/Xvfb", std::string("#!/bin/sh\n") + c.xvfb + "\n");
    MarkedRun run(PlayVirtual(), dir.Path(), {"DISPLAY=", "PATH=" + dir.Path() + "/bin:/usr/bin:/bin"},
                  dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Wait(120), c.status) << run.Log();
    EXPECT_NE(run.Log().find(c.says), std::string::npos) << run.Log();
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}

TEST(PlayVirtual, APlayerRunThatTimesOutEndsTheScriptsPlayerAndScreen) {
  TempDir dir;
  ASSERT_TRUE(PackOf(dir, 216000));
  const std::string mark = NewMark("TIMED_OUT_RUN");
  PlayerOptions options;
  options.launcher = kScript;
  options.args = {kPlayer[1]};
  options.env = {"DISPLAY=", mark};
  // Far more than the player takes to get its context, far less than its
  // hour of production.
  options.timeoutSeconds = 30;
  options.waitForLog = "OpenGL Version";
  std::vector<std::string> running;
  options.whileRunning = [&] {
    for (pid_t pid : ProcessesMarked(mark)) running.push_back(CommandLine(pid));
  };
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_TRUE(run.timedOut) << run.log;
  const auto screen = [](const std::string& line) { return line.find("640x480x24") != std::string::npos; };
  EXPECT_EQ(std::count_if(running.begin(), running.end(), screen), 1) << "the script's screen ran";
  EXPECT_EQ(EndSurvivors(mark), std::vector<std::string>{});
}
