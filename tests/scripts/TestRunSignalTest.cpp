// ./test.sh on a small ctest selection of its own (--test-dir): a player on
// the run's virtual screen, tools/play_virtual.sh with its player and its
// own screen, and a process in a session of its own. Sent the signals of a
// Ctrl-C (to the whole process group), a kill and a hang-up while they run,
// the run ends with the signal's status and nothing it started outlives it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "support/MarkedRun.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

namespace {

// The tests ctest runs from dir/ctest, each in dir with its long pack.
std::string TestList(const std::string& dir) {
  const std::string player = VELMORA_PLAYER_PATH;
  return "add_test(on_the_run_screen " + player + " -320x240)\n" +
         "add_test(on_a_screen_of_its_own /bin/bash " + VELMORA_SOURCE_DIR + "/tools/play_virtual.sh " + player +
         " -640x480)\n" + "add_test(apart /usr/bin/setsid /bin/sleep 600)\n" +
         "set_tests_properties(on_the_run_screen on_a_screen_of_its_own apart PROPERTIES WORKING_DIRECTORY " + dir +
         ")\n" + "set_tests_properties(on_a_screen_of_its_own PROPERTIES ENVIRONMENT DISPLAY=)\n";
}

}  // namespace

TEST(TestRun, ASignalEndsTheRunWithItsStatusAndEverythingItStarted) {
  // ./test.sh builds its own tree first: the one this test was built in.
  const std::filesystem::path tree = VELMORA_BINARY_DIR;
  const std::string name = tree.filename().string();
  if (tree.parent_path() != VELMORA_SOURCE_DIR || (name != "build" && name != "build-asan")) {
    GTEST_SKIP() << "./test.sh runs in build/ or build-asan/, not in " << tree;
  }
  struct Case {
    const char* name;
    int signal;
    bool wholeGroup;  // as a terminal sends it; else to the script alone, as kill does
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, true, 130},
      {"kill", SIGTERM, false, 143},
      {"hang-up", SIGHUP, false, 129},
  };
  TempDir dir;
  ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxBase", "fx", 0, 216000)})}}));
  dir.WriteFile("ctest/CTestTestfile.cmake", TestList(dir.Path()));
  std::vector<std::string> argv = {"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/test.sh"};
  if (name == "build-asan") argv.push_back("--sanitize");
  argv.insert(argv.end(), {"--test-dir", dir.Path() + "/ctest"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkedRun run(argv, dir.Path(), {}, dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.SignalWhenRunning({"sleep 600", "640x480x24", "-320x240"}, c.signal, c.wholeGroup, 300), c.status)
        << run.Log();
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
  }
}
