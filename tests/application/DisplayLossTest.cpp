// The built player losing its display mid-play, on a virtual screen of its
// own that the test ends under it, and living through the SIGPIPE that a
// write to a connection just closed raises.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>

#include "platform/Threading.h"
#include "support/PlayerRun.h"
#include "support/PrivateScreen.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

namespace {

// A screen wall for `frames`: it starts the decode workers, which wait for
// work throughout the play, and logs this line while the production loads.
const char* const kWallStarted = "[Framebuffer] create wall";

bool WallPack(const TempDir& dir, int frames) {
  return BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxPinvaleScreens", "wall", 0, frames)})}});
}

// Waits until the child has stopped: false when it has ended instead.
bool WaitStopped(pid_t pid) {
  siginfo_t info{};
  // Looked at, not reaped: the player run still gets the status.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
         info.si_code == CLD_STOPPED;
}

}  // namespace

// When the X server goes away, Xlib ends the process with exit(1); the
// process ends then, with that status, instead of waiting on the workers
// for ever.
TEST(Player, LosingTheDisplayMidPlayEndsTheProcessWithOne) {
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // A window of an hour: only the display's loss can end this run early.
  ASSERT_TRUE(WallPack(dir, 216000));
  PlayerOptions options;
  options.env = {"DISPLAY=" + screen.Display()};
  options.timeoutSeconds = 120.0;
  options.waitForLog = kWallStarted;
  std::atomic<bool> closed{false};
  options.whileRunning = [&] {
    // The wall has started the workers; give the frame loop time to start.
    platform::SleepMs(1500);
    screen.Close();
    closed = true;
  };
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_TRUE(closed) << run.log;
  EXPECT_FALSE(run.timedOut) << "the player hung after its display went away\n" << run.log;
  EXPECT_EQ(run.exitCode, 1) << run.log;
}

// A SIGPIPE to the player, its workers running, leaves it playing: the
// production plays to its last frame and the run ends with 0.
TEST(Player, PlaysOnThroughASigpipe) {
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // Two minutes of production at fixed steps, seconds to play: the signal
  // would find the player ended only if this thread were held up that long.
  ASSERT_TRUE(WallPack(dir, 7200));
  pid_t player = -1;
  PlayerOptions options;
  options.env = {"DISPLAY=" + screen.Display(), "VELMORA_FIXED_STEP=1"};
  options.childPid = &player;
  options.waitForLog = kWallStarted;
  std::atomic<bool> stopped{false};
  options.whileRunning = [&] {
    // Stopped, the player stays where it is, alive, while the signal is
    // sent: it lands on a playing process, never on one just ending.
    kill(player, SIGSTOP);
    stopped = WaitStopped(player);
    kill(player, SIGPIPE);
    kill(player, SIGCONT);
  };
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_TRUE(stopped) << "the player had ended before the signal\n" << run.log;
  EXPECT_FALSE(run.timedOut) << run.log;
  EXPECT_EQ(run.exitCode, 0) << "the player did not play on\n" << run.log;
}
