// exit_on_signals of tools/signals.sh, in a script whose cleanup takes a
// while: once a signal has ended the script, more signals (make passes a
// kill on to its recipe, and a script above ends its whole tree, so a build
// script gets two at once; a terminal's hang-up reaches the whole group) do
// not cut its cleanup short, and it still ends with the first one's status,
// within seconds of its cleanup's end. A child caught in the middle of an
// exec when the signal comes is ended too.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "support/MarkedRun.h"
#include "support/TestPack.h"

TEST(ScriptCleanup, MoreSignalsDuringTheCleanupDoNotCutItShort) {
  struct Case {
    const char* name;
    int first;
    int status;
  };
  const Case cases[] = {{"kill", SIGTERM, 143}, {"Ctrl-C", SIGINT, 130}, {"hang-up", SIGHUP, 129}};
  const int kCleanupSeconds = 3;
  // The work and the cleanup say when they wait.
  const std::vector<std::string> argv = {
      "/bin/bash", "-c",
      "set -euo pipefail; . " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/tools/signals.sh") +
          "; exit_on_signals 'echo cleaning; sleep " + std::to_string(kCleanupSeconds) +
          "; touch cleaned'; run_tree sh -c 'echo working; exec sleep 600'"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MarkedRun run(argv, dir.Path(), {}, dir.Path() + "/log");
    ASSERT_TRUE(run.WaitForWritten(run.LogPath(), {"working"}, 60));
    run.Signal(c.first, false);
    ASSERT_TRUE(run.WaitForWritten(run.LogPath(), {"cleaning"}, 60)) << run.Log();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) run.Signal(signal, false);
    EXPECT_EQ(run.Wait(60), c.status) << run.Log();
    EXPECT_LT(run.SecondsToEnd(), kCleanupSeconds + kSecondsToEnd);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/cleaned"));
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}

// A process shows no environment, and so no mark, while it execs: a child
// that execs over and over is caught there by a good part of the looks, and
// one caught so just as the signal came was taken for gone and lived on.
TEST(ScriptCleanup, AChildInTheMiddleOfAnExecIsEndedWithTheRest) {
  TempDir dir;
  dir.WriteFile("again.sh", "exec /bin/sh \"$0\"\n");
  const std::vector<std::string> argv = {
      "/bin/bash", "-c",
      "set -euo pipefail; . " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/tools/signals.sh") +
          "; exit_on_signals; run_tree sh -c 'echo working; exec /bin/sh again.sh'"};
  // A look misses such a child about one time in four: twenty ends would
  // all have found it by chance about three times in a thousand.
  for (int end = 0; end < 20; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    MarkedRun run(argv, dir.Path(), {}, dir.Path() + "/log");
    ASSERT_TRUE(run.WaitForWritten(run.LogPath(), {"working"}, 60));
    run.Signal(SIGTERM, false);
    EXPECT_EQ(run.Wait(kSecondsToEnd), 143) << run.Log();
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}
