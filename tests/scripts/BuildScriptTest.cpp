// tools/build.sh (as ./play.sh runs it: the player's pack only) in a fresh
// build folder of its own: a kill of the script alone while a compiler runs
// or the pack's generators do (each held there by a stand-in) ends the build
// within seconds with 143 and everything it started, so that nothing moves a
// pack into place after it; the next builds,
// two at once in the folder, both succeed, the second waiting for the first
// and saying so, and the pack is whole. A new folder's configure says so
// before cmake runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>

#include "scripts/PackBuilds.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

namespace {

// The build with the stand-ins, its compiler launched by `launcher`: one
// configuration for every build in the folder.
std::unique_ptr<MarkedRun> StartBuild(const std::string& dir, const std::string& logName, const StandIns& standIns,
                                      const std::string& launcher) {
  const std::vector<std::string> argv = {"/bin/bash",     std::string(VELMORA_SOURCE_DIR) + "/tools/build.sh",
                                         "--target",      "velmora_pack",
                                         dir + "/build", "-DCMAKE_CXX_COMPILER_LAUNCHER=" + launcher};
  return std::make_unique<MarkedRun>(argv, dir, std::vector<std::string>{standIns.PathEntry()}, dir + "/" + logName);
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(BuildScript, AKillEndsItWithEverythingItStartedAndTwoBuildsAtOnceBothMakeTheWholePack) {
  // Each stand-in holds its first call only: the compile the first case
  // holds runs whole in the second, and the later builds run everything.
  StandIns standIns;
  const std::string launcher = standIns.HoldingLauncher("make_noise.cpp");
  standIns.Hold("python3", "make_models.py");
  struct Case {
    const char* name;
    const char* held;  // the script is killed once a stand-in announces this
  };
  const Case cases[] = {{"kill while a compiler runs", "holds: launcher"},
                        {"kill while the pack's generators run", "holds: python3"}};
  TempDir dir;
  const std::string pack = dir.Path() + "/build/Velmora-Pinvale.sts";
  CopyScreensCache(dir.Path() + "/build/pack");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto build = StartBuild(dir.Path(), "log", standIns, launcher);
    ASSERT_TRUE(build->Started());
    const MarkedRun::Ending end = build->SignalWhenWritten(standIns.Announcements(), {c.held}, SIGTERM, false, 600);
    EXPECT_EQ(end.status, 143) << build->Log();
    EXPECT_LT(end.seconds, kSecondsToEnd);
    // Nothing left running means nothing to move a pack in later.
    EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(pack));
    EXPECT_EQ(FolderContents(dir.Path() + "/build/pack", 1), std::vector<std::string>{"bpg-screens-cache"});
  }

  const auto first = StartBuild(dir.Path(), "log-first", standIns, launcher);
  const auto second = StartBuild(dir.Path(), "log-second", standIns, launcher);
  EXPECT_EQ(first->Wait(600), 0) << first->Log();
  EXPECT_EQ(second->Wait(600), 0) << second->Log();
  const std::string waiting = "build.sh: another build in " + dir.Path() + "/build/ is running; waiting for it\n";
  EXPECT_EQ(Count(first->Log() + second->Log(), waiting), 1) << first->Log() << second->Log();
  EXPECT_EQ(first->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(second->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(PackEntries(pack), CleanPackEntries());
}

TEST(BuildScript, ANewFolderSaysItIsConfiguringBeforeCmakeRuns) {
  // cmake's own lines go nowhere, so without the script's line the first
  // configure is a silent wait of many seconds.
  StandIns standIns;
  standIns.Hold("cmake", "-S");
  TempDir dir;
  MarkedRun build({"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/tools/build.sh", "--target", "velmora_pack",
                   dir.Path() + "/build"},
                  dir.Path(), {standIns.PathEntry()}, dir.Path() + "/log");
  ASSERT_TRUE(build.Started());
  ASSERT_TRUE(build.WaitForWritten(standIns.Announcements(), {"holds: cmake"}, 600)) << build.Log();
  EXPECT_NE(build.Log().find("build.sh: configuring " + dir.Path() + "/build/ with cmake"), std::string::npos)
      << build.Log();
  build.Signal(SIGTERM, false);
  EXPECT_EQ(build.Wait(kSecondsToEnd), 143) << build.Log();
  EXPECT_EQ(build.EndSurvivors(), std::vector<std::string>{});
}
