// ./test.sh on a small ctest selection of its own (--test-dir): a player on
// the run's virtual screen, tools/play_virtual.sh with its player and its
// own screen, and a process in a session of its own that made a temporary
// folder first, as a test does. Sent the signals of a Ctrl-C (to the whole
// process group), a kill (to the script) and a hang-up (to the script, and
// to the whole group as a closing terminal sends it, at several moments),
// the run ends within seconds with the signal's status, nothing it started
// outlives it, and no temporary file is left. The tests and stand-ins of
// Xvfb and ctest announce the moments.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "support/MarkedRun.h"
#include "support/SequenceText.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// The tests ctest runs from dir/ctest, each in dir with its long pack; the
// player on the run's screen announces itself.
std::string TestList(const std::string& dir, StandIns& standIns) {
  const std::string player = VELMORA_PLAYER_PATH;
  return "add_test(on_the_run_screen " + standIns.Announce("velmora_player", player) + " -320x240)\n" +
         "add_test(on_a_screen_of_its_own /bin/bash " + VELMORA_SOURCE_DIR + "/tools/play_virtual.sh " + player +
         " -640x480)\n" + "add_test(apart /bin/sh " + dir + "/apart.sh)\n" +
         "set_tests_properties(on_the_run_screen on_a_screen_of_its_own apart PROPERTIES WORKING_DIRECTORY " + dir +
         ")\n" + "set_tests_properties(on_a_screen_of_its_own PROPERTIES ENVIRONMENT DISPLAY=)\n";
}

// A folder where a test keeps its copy of a pack, then a wait in a session
// of its own, announced in between.
std::string Apart(const StandIns& standIns) {
  return "mktemp -d \"${TMPDIR:-/tmp}/velmora-XXXXXX\" >/dev/null\n"
         "echo 'apart: waits' >> " +
         ShellQuote(standIns.Announcements()) + "\nexec /usr/bin/setsid /bin/sleep 600\n";
}

// The names of the files and folders under `dir`, at any depth.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().string());
  return names;
}

bool HoldsATestFolder(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (fs::path(name).filename().string().rfind("velmora-", 0) == 0 &&
        fs::path(name).parent_path().filename().string().rfind("velmora-run-", 0) == 0)
      return true;
  }
  return false;
}

}  // namespace

TEST(TestRun, ASignalEndsTheRunWithItsStatusAndEverythingItStarted) {
  // ./test.sh builds its own tree first: the one this test was built in.
  const fs::path tree = VELMORA_BINARY_DIR;
  const std::string name = tree.filename().string();
  if (tree.parent_path() != VELMORA_SOURCE_DIR || (name != "build" && name != "build-asan")) {
    GTEST_SKIP() << "./test.sh runs in build/ or build-asan/, not in " << tree;
  }
  // What runs once the three tests do (as announced by the tests and the
  // stand-ins); they all run at once whatever the number of cores, as the run
  // is given three jobs.
  const std::vector<std::string> everything = {"apart: waits", "640x480x24", "velmora_player -320x240"};
  struct Case {
    const char* name;
    int signal;
    bool wholeGroup;  // as a terminal sends it; else to the script alone, as kill does
    std::vector<std::string> moment;  // the programs that run when it comes
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", SIGINT, true, everything, 130},
      {"kill", SIGTERM, false, everything, 143},
      {"hang-up to the script", SIGHUP, false, everything, 129},
      {"hang-up to the group, every test running", SIGHUP, true, everything, 129},
      {"hang-up to the group, the run's screen starting", SIGHUP, true, {"1280x720x24"}, 129},
      {"hang-up to the group, ctest starting", SIGHUP, true, {"ctest --output-on-failure"}, 129},
  };
  TempDir dir;
  ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxBase", "fx", 0, 216000)})}}));
  StandIns standIns;
  standIns.Announce("Xvfb");
  standIns.Announce("ctest");
  dir.WriteFile("ctest/CTestTestfile.cmake", TestList(dir.Path(), standIns));
  dir.WriteFile("apart.sh", Apart(standIns));
  std::vector<std::string> argv = {"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/test.sh"};
  if (name == "build-asan") argv.push_back("--sanitize");
  argv.insert(argv.end(), {"--test-dir", dir.Path() + "/ctest", "-j3"});
  const std::string temp = dir.Path() + "/tmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(temp);
    fs::remove(standIns.Announcements());
    MarkedRun run(argv, dir.Path(), {"TMPDIR=" + temp, standIns.PathEntry()}, dir.Path() + "/log");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForWritten(standIns.Announcements(), c.moment, 300))
        << ReadTextFile(standIns.Announcements()) << run.Log();
    // The test's folder, in the run's own.
    if (c.moment == everything) {
      EXPECT_TRUE(HoldsATestFolder(FilesUnder(temp))) << run.Log();
    }
    run.Signal(c.signal, c.wholeGroup);
    EXPECT_EQ(run.Wait(300), c.status) << run.Log();
    EXPECT_LT(run.SecondsToEnd(), kSecondsToEnd);
    EXPECT_EQ(run.EndSurvivors(), std::vector<std::string>{});
    EXPECT_EQ(FilesUnder(temp), std::vector<std::string>{});
    fs::remove_all(temp);
  }
}
