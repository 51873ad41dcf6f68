// tools/build_pack.sh at the two ends of its run. A build killed outright
// (KILL to its whole group, while a stand-in holds its zip) cannot remove
// its staging folder; the next build, alone in the folder, removes it and
// makes the whole pack. A kill to the script once the pack is in place (a
// stand-in holds its last move of the staged files, done) no longer fails
// the build: the script ends with 0 and the new pack stays. A generator's
// temporary folder, made in TMPDIR, outlived a build killed outright: the
// generators' temporary files now go into the run's own folder, which the
// next build removes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "scripts/PackBuilds.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

TEST(PackStaging, TheBuildAfterOneKilledOutrightRemovesItsStagingFolder) {
  TempDir dir;
  const std::string stage = dir.Path() + "/stage";
  CopyScreensCache(stage);
  {
    StandIns standIns;
    standIns.Hold("zip", "-q");
    const auto killed = StartPackBuild(dir.Path(), "log-killed", {standIns.PathEntry()});
    ASSERT_TRUE(killed->WaitForWritten(standIns.Announcements(), {"holds: zip"}, 300)) << killed->Log();
    killed->Signal(SIGKILL, true);
    EXPECT_EQ(killed->Wait(kSecondsToEnd), 128 + SIGKILL);
    EXPECT_EQ(killed->EndSurvivors(), std::vector<std::string>{});
  }
  const std::vector<std::string> left = FolderContents(stage, 1);
  ASSERT_EQ(left.size(), 2u) << "the killed build left no folder of its own";
  EXPECT_EQ(left[0], "bpg-screens-cache");
  EXPECT_EQ(left[1].rfind("velmora-pack-run.", 0), 0u) << left[1];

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
  // The script's last move brings the staged files to <staging dir>/Data;
  // the stand-in makes it, then holds. Released, it runs the move again,
  // which finds nothing to move, as the script allows.
  StandIns standIns;
  standIns.Hold("mv", "-T Data ", 0, "/bin/mv \"$@\"");
  const auto build = StartPackBuild(dir.Path(), "log", {standIns.PathEntry()});
  ASSERT_TRUE(build->WaitForWritten(standIns.Announcements(), {"holds: mv"}, 600)) << build->Log();
  build->Signal(SIGTERM, false);
  standIns.Release();
  EXPECT_EQ(build->Wait(kSecondsToEnd), 0) << build->Log();
  EXPECT_LT(build->SecondsToEnd(), kSecondsToEnd);
  EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
  EXPECT_EQ(PackEntries(dir.Path() + "/out.sts"), CleanPackEntries());
}

// Killed outright while music.sh holds its temporary folder (a stand-in
// holds its first sox): nothing of the build is left in TMPDIR, and the
// next build leaves only its pack's files in the staging folder.
TEST(PackStaging, AKillOutrightLeavesNothingInTmpdirOnceTheNextBuildHasRun) {
  TempDir dir;
  const std::string stage = dir.Path() + "/stage";
  const std::string tmp = dir.Path() + "/tmp";
  std::filesystem::create_directories(tmp);
  CopyScreensCache(stage);
  {
    StandIns standIns;
    standIns.Hold("sox", "synth");
    const auto killed = StartPackBuild(dir.Path(), "log-killed", {standIns.PathEntry(), "TMPDIR=" + tmp});
    ASSERT_TRUE(killed->WaitForWritten(standIns.Announcements(), {"holds: sox"}, 300)) << killed->Log();
    killed->Signal(SIGKILL, true);
    EXPECT_EQ(killed->Wait(kSecondsToEnd), 128 + SIGKILL);
    EXPECT_EQ(killed->EndSurvivors(), std::vector<std::string>{});
  }
  EXPECT_EQ(FolderContents(tmp, 1), std::vector<std::string>{}) << "the killed build left these in TMPDIR";

  const auto next = StartPackBuild(dir.Path(), "log-next", {"TMPDIR=" + tmp});
  EXPECT_EQ(next->Wait(600), 0) << next->Log();
  EXPECT_EQ(FolderContents(tmp, 1), std::vector<std::string>{});
  EXPECT_EQ(FolderContents(stage, 1), (std::vector<std::string>{"Data", "bpg-screens-cache"}));
}
