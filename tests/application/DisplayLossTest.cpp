// The built player losing its display mid-play, on a virtual screen of its
// own that the test ends under it.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Threading.h"
#include "support/PlayerRun.h"
#include "support/PrivateScreen.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

// A screen wall starts the decode workers, which wait for work throughout
// the play. When the X server goes away, Xlib ends the process with
// exit(1); the process ends then, with that status, instead of waiting on
// the workers for ever.
TEST(Player, LosingTheDisplayMidPlayEndsTheProcessWithOne) {
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // A window of an hour: only the display's loss can end this run early.
  ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxPinvaleScreens", "wall", 0, 216000)})}}));
  PlayerOptions options;
  options.env = {"DISPLAY=" + screen.Display()};
  options.timeoutSeconds = 120.0;
  options.waitForLog = "[Framebuffer] create wall";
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
