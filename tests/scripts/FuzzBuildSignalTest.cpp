// tools/fuzz_shader.sh, which hands over to tools/fuzz_run.sh, with a
// stand-in for cmake that says when it builds and then waits: sent a kill
// (to the script alone), a hang-up or a Ctrl-C (to the whole group) while
// it compiles, the script ends within seconds with the signal's status and
// leaves nothing running. Two builds at once take turns in the build tree:
// the second says it waits, and starts to compile only once the first has
// finished; so do tools/build.sh and a fuzz script in one build folder, in
// either order.
#include <gtest/gtest.h>

#include <memory>

#include "scripts/StandInRuns.h"
#include "support/MarkedRun.h"
#include "support/TestPack.h"

namespace {

// The fuzz script, and build.sh to take turns with.
std::vector<std::string> Scripts() {
  std::vector<std::string> scripts = FuzzScript("fuzz_shader.sh");
  scripts.insert(scripts.end(), {"fuzz_run.sh", "build.sh", "setup.sh"});
  return scripts;
}

// A cmake that configures at once and, asked to build, writes "start <id>"
// to the file $BUILDS, says so, and waits until the file $GO exists (or
// until $STAND_IN_SECONDS have passed), then writes "end <id>".
const char* const kStandInCmake = R"(#!/bin/bash
[ "$1" = --build ] || exit 0
echo "start $BUILD_ID" >>"$BUILDS"
echo "stand-in cmake: compiling"
for _ in $(seq $((STAND_IN_SECONDS * 10))); do
  [ -e "$GO" ] && break
  sleep 0.1
done
echo "end $BUILD_ID" >>"$BUILDS"
)";

// The script of the folder's root with `args`, its output in log-<id>.
std::unique_ptr<MarkedRun> StartScript(const TempDir& dir, const std::string& root, const std::string& script,
                                       const std::vector<std::string>& args, const std::string& id) {
  const std::vector<std::string> env = {"PATH=" + dir.Path() + "/bin:/usr/bin:/bin", "BUILDS=" + dir.Path() + "/builds",
                                        "GO=" + dir.Path() + "/go", "BUILD_ID=" + id, "STAND_IN_SECONDS=600"};
  std::vector<std::string> argv = {"/bin/bash", root + "/tools/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<MarkedRun>(argv, dir.Path(), env, dir.Path() + "/log-" + id);
}

}  // namespace

TEST(FuzzBuild, ASignalWhileItCompilesEndsTheBuildWithinSeconds) {
  for (const ScriptSignal& c : TerminalAndKillSignals()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string root = LinkTools(dir.Path() + "/root", Scripts());
    dir.WriteProgram("bin/cmake", kStandInCmake);
    const auto build = StartScript(dir, root, "fuzz_shader.sh", {"600"}, "a");
    const MarkedRun::Ending end =
        build->SignalWhenWritten(build->LogPath(), {"stand-in cmake: compiling"}, c.signal, c.wholeGroup, 120);
    EXPECT_EQ(end.status, c.status) << build->Log();
    EXPECT_LT(end.seconds, kSecondsToEnd);
    EXPECT_EQ(build->EndSurvivors(), std::vector<std::string>{});
  }
}

// Two fuzz builds, or tools/build.sh given the fuzz scripts' build tree and
// a fuzz script building there, whichever starts first, take turns through
// the one lock.
TEST(FuzzBuild, TwoBuildsAtOnceTakeTurns) {
  struct Build {
    std::string script;
    std::vector<std::string> args;
  };
  const Build build = {"build.sh", {"build-fuzz/tree"}};
  const Build fuzz = {"fuzz_shader.sh", {"build"}};
  const std::pair<Build, Build> cases[] = {{fuzz, fuzz}, {build, fuzz}, {fuzz, build}};
  for (const auto& [firstBuild, secondBuild] : cases) {
    SCOPED_TRACE(firstBuild.script + ", then " + secondBuild.script);
    TempDir dir;
    const std::string root = LinkTools(dir.Path() + "/root", Scripts());
    dir.WriteProgram("bin/cmake", kStandInCmake);
    const auto first = StartScript(dir, root, firstBuild.script, firstBuild.args, "first");
    ASSERT_TRUE(first->WaitForWritten(first->LogPath(), {"stand-in cmake: compiling"}, 120)) << first->Log();
    const auto second = StartScript(dir, root, secondBuild.script, secondBuild.args, "second");
    // fuzz_shader.sh builds through fuzz_run.sh, which names itself.
    const std::string waiter = secondBuild.script == "build.sh" ? "build.sh" : "fuzz_run.sh";
    EXPECT_TRUE(second->WaitForWritten(
        second->LogPath(), {waiter + ": another build in build-fuzz/tree/ is running; waiting for it\n"}, 120))
        << second->Log();
    dir.WriteFile("go", "");
    EXPECT_EQ(first->Wait(60), 0) << first->Log();
    EXPECT_EQ(second->Wait(60), 0) << second->Log();
    EXPECT_EQ(ReadTextFile(dir.Path() + "/builds"), "start first\nend first\nstart second\nend second\n");
    EXPECT_EQ(first->EndSurvivors(), std::vector<std::string>{});
    EXPECT_EQ(second->EndSurvivors(), std::vector<std::string>{});
  }
}
