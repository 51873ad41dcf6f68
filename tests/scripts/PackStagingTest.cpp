// tools/build_pack.sh at the two ends of its run. A build killed outright
// (KILL to its whole group, while a stand-in for zip says it runs and
// waits) cannot remove its staging folder; the next build, alone in the
// folder, removes it and makes the whole pack. A kill to the script once
// the pack is in place (a stand-in for mv says the staged files moved and
// waits) no longer fails the build: the script ends with 0 and the new pack
// stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "scripts/PackBuilds.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// The folder's bin/ first on PATH for the builds this test process starts,
// while it lives.
class StandInsFirst {
 public:
  explicit StandInsFirst(const std::string& dir) : m_path(getenv("PATH")) {
    setenv("PATH", (dir + "/bin:" + m_path).c_str(), 1);
  }
  ~StandInsFirst() { setenv("PATH", m_path.c_str(), 1); }
  StandInsFirst(const StandInsFirst&) = delete;
  StandInsFirst& operator=(const StandInsFirst&) = delete;

 private:
  std::string m_path;
};

// The body of a stand-in that says it runs on its standard output, then
// waits until the file `go` exists (ten minutes at the most).
std::string WaitForGo(const std::string& says, const std::string& go) {
  return "echo " + ShellQuote(says) + "\nfor _ in $(seq 6000); do\n  [ -e " + ShellQuote(go) +
         " ] && break\n  sleep 0.1\ndone\n";
}

}  // namespace

TEST(PackStaging, TheBuildAfterOneKilledOutrightRemovesItsStagingFolder) {
  TempDir dir;
  const std::string stage = dir.Path() + "/stage";
  CopyScreensCache(stage);
  dir.WriteProgram("standins/bin/zip", "#!/bin/bash\n" + WaitForGo("stand-in zip: zipping", dir.Path() + "/go"));
  {
    StandInsFirst standIns(dir.Path() + "/standins");
    const auto killed = StartPackBuild(dir.Path(), "log-killed");
    ASSERT_TRUE(killed->WaitForLog("stand-in zip: zipping", 300)) << killed->Log();
    killed->Signal(SIGKILL, true);
    EXPECT_EQ(killed->Wait(10), 128 + SIGKILL);
    EXPECT_EQ(killed->EndSurvivors(), std::vector<std::string>{});
  }
  const std::vector<std::string> left = FolderContents(stage, 1);
  ASSERT_EQ(left.size(), 2u) << "the killed build left no folder of its own";
  EXPECT_EQ(left[0], "bpg-screens-cache");
  EXPECT_EQ(left[1].rfind("run.", 0), 0u) << left[1];

  const auto next = StartPackBuild(dir.Path(), "log-next");
  EXPECT_EQ(next->Wait(600), 0) << next->Log();
  EXPECT_EQ(next->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(FolderContents(stage, 1), (std::vector<std::string>{"Data", "bpg-screens-cache"}));
  EXPECT_EQ(PackEntries(dir.Path() + "/out.sts"), CleanPackEntries());
}

TEST(PackStaging, AKillOnceThePackIsInPlaceLeavesTheNewPack) {
  TempDir dir;
  CopyScreensCache(dir.Path() + "/stage");
  dir.WriteFile("out.sts", "the pack of an earlier build");
  // The script's last move brings the staged files to <staging dir>/Data.
  dir.WriteProgram("standins/bin/mv", "#!/bin/bash\n/bin/mv \"$@\" || exit\n[ \"$1 $2\" = \"-T Data\" ] || exit 0\n" +
                                          WaitForGo("stand-in mv: the staged files moved", dir.Path() + "/go"));
  StandInsFirst standIns(dir.Path() + "/standins");
  const auto build = StartPackBuild(dir.Path());
  ASSERT_TRUE(build->WaitForLog("stand-in mv: the staged files moved", 600)) << build->Log();
  build->Signal(SIGTERM, false);
  dir.WriteFile("go", "");
  // The script's own ends take 3 s at the most; the rest is room for a
  // loaded machine.
  EXPECT_EQ(build->Wait(20), 0) << build->Log();
  EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(PackEntries(dir.Path() + "/out.sts"), CleanPackEntries());
}
