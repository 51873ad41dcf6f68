// tools/fuzz_bpg.sh and tools/fuzz_svg.sh compile and link their targets in
// one clang command, which keeps its objects in TMPDIR until it has linked:
// a signal while it compiled left them there. A stand-in for clang++ makes
// such an object where clang would, then holds; sent a hang-up, a kill or a
// Ctrl-C, the script ends and leaves no object, in TMPDIR or anywhere in
// its folders. The compilers' folder lies in the user's FUZZ_OUT, perhaps
// /tmp or a home folder: the scripts once cleared every tmp.* there, other
// programs' mktemp folders among them. Someone else's survives the
// signalled build and the next one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripts/PackBuilds.h"
#include "scripts/StandInRuns.h"
#include "support/MarkedRun.h"
#include "support/StandIns.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kObject = "held-";

// The stand-in's objects left anywhere under `folder`.
std::vector<std::string> ObjectsLeft(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().rfind(kObject, 0) == 0)
      left.push_back(fs::relative(it->path(), folder).string());
  return left;
}

}  // namespace

TEST(FuzzBuild, ASignalWhileClangCompilesLeavesNoTemporaryObjects) {
  for (const std::string script : {"fuzz_bpg.sh", "fuzz_svg.sh"}) {
    for (const ScriptSignal& c : TerminalAndKillSignals()) {
      SCOPED_TRACE(script + ", " + c.name);
      TempDir dir;
      const std::string root = LinkTools(dir.Path() + "/root", FuzzScript(script));
      const std::string tmp = dir.Path() + "/tmp";
      fs::create_directories(tmp);
      const std::string out = dir.Path() + "/out";
      dir.WriteFile("out/tmp.someone-elses/work", "data");
      StandIns standIns;
      // The SVG target's GL loader, compiled alone: no object of clang's own.
      standIns.Announce("clang", "/bin/true");
      standIns.Hold("clang++", "-fsanitize", 0, "mktemp \"${TMPDIR:-/tmp}/" + std::string(kObject) + "XXXXXX.o\"");
      const std::vector<std::string> env = {standIns.PathEntry(), "TMPDIR=" + tmp, "FUZZ_OUT=" + out};
      MarkedRun build({"/bin/bash", root + "/tools/" + script, "600"}, dir.Path(), env, dir.Path() + "/log");
      const MarkedRun::Ending end =
          build.SignalWhenWritten(standIns.Announcements(), {"holds: clang++"}, c.signal, c.wholeGroup, 120);
      EXPECT_EQ(end.status, c.status) << build.Log();
      EXPECT_LT(end.seconds, kSecondsToEnd);
      EXPECT_EQ(build.EndSurvivors(), std::vector<std::string>{});
      EXPECT_EQ(FolderContents(tmp, 1), std::vector<std::string>{}) << "left in TMPDIR";
      EXPECT_EQ(ObjectsLeft(dir.Path()), std::vector<std::string>{});
      EXPECT_EQ(ReadTextFile(out + "/tmp.someone-elses/work"), "data") << "after the signal";

      // Compilers that do nothing: the build needs only to run to its end.
      StandIns quick;
      quick.Announce("clang", "/bin/true");
      quick.Announce("clang++", "/bin/true");
      MarkedRun next({"/bin/bash", root + "/tools/" + script, "build"}, dir.Path(),
                     {quick.PathEntry(), "TMPDIR=" + tmp, "FUZZ_OUT=" + out}, dir.Path() + "/log-next");
      EXPECT_EQ(next.Wait(120), 0) << next.Log();
      EXPECT_EQ(ReadTextFile(out + "/tmp.someone-elses/work"), "data") << "after the next build\n" << next.Log();
    }
  }
}
