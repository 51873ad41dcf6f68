// exit_on_signals of tools/signals.sh, in a script whose cleanup takes a
// while: once a signal has ended the script, more signals (make passes a
// kill on to its recipe, and a script above ends its whole tree, so a build
// script gets two at once; a terminal's hang-up reaches the whole group) do
// not cut its cleanup short, and it still ends with the first one's status.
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
  // The work and the cleanup wait in commands of their own, told apart by
  // their command lines; their times come in the environment, so that the
  // script's own command line reads as neither.
  const std::vector<std::string> argv = {
      "/bin/bash", "-c",
      "set -euo pipefail; . " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/tools/signals.sh") +
          "; exit_on_signals 'sleep \"$CLEANUP_SECONDS\"; touch cleaned'; run_tree sleep \"$WORK_SECONDS\""};
  const std::vector<std::string> env = {"WORK_SECONDS=600", "CLEANUP_SECONDS=2.5"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MarkedRun run(argv, dir.Path(), env, dir.Path() + "/log");
    ASSERT_TRUE(run.WaitForProgram("sleep 600", 60));
    run.Signal(c.first, false);
    ASSERT_TRUE(run.WaitForProgram("sleep 2.5", 60)) << run.Log();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) run.Signal(signal, false);
    EXPECT_EQ(run.Wait(60), c.status) << run.Log();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/cleaned"));
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}
