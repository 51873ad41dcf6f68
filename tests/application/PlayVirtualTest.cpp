// tools/play_virtual.sh, which ./play.sh ends with when no display is
// reachable, running the built player with test packs: it says where the
// play goes, plays on a virtual screen of its own, passes the player's
// status on, and ends the player and the screen with it on INT, TERM and
// HUP.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/PlayerRun.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

namespace {

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    // "pid (command) state ppid ...", where the command may hold anything.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back(std::stoi(name));
  }
  return children;
}

bool Ended(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TEST(PlayVirtual, SaysWherePlaysEndsWithThePlayerAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    int frames;  // of the production, played by the clock; 0: no pack at all
    int signal;  // sent to the script once the player has its context; 0: none
    int status;
  };
  const Case cases[] = {
      {"played to its end", 60, 0, 0},
      {"the player cannot start", 0, 0, 1},
      {"Ctrl-C", 216000, SIGINT, 130},
      {"kill", 216000, SIGTERM, 143},
      {"hang-up", 216000, SIGHUP, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.frames > 0) {
      ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq", SeqFile({SeqItem("fxBase", "fx", 0, c.frames)})}}));
    }
    PlayerOptions options;
    options.launcher = {"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/tools/play_virtual.sh"};
    options.args = {"-640x480"};
    options.env = {"DISPLAY="};
    pid_t script = -1;
    options.childPid = &script;
    std::vector<pid_t> children;
    if (c.frames > 0) {
      options.waitForLog = "OpenGL Version";
      options.whileRunning = [&] {
        children = ChildrenOf(script);
        if (c.signal) kill(script, c.signal);
      };
    }
    const PlayerResult run = RunPlayer(dir.Path(), options);
    EXPECT_FALSE(run.timedOut) << run.log;
    EXPECT_EQ(run.exitCode, c.status) << run.log;
    EXPECT_EQ(run.log.find("play.sh: no display, so the production plays on a virtual 640x480 screen nobody sees; "
                           "to watch it, run ./play.sh where DISPLAY names a display you see (a desktop session, "
                           "or ssh -X)\n"),
              0u)
        << run.log;
    if (c.frames == 0) continue;
    EXPECT_EQ(children.size(), 2u) << "the player and its screen";
    for (pid_t child : children) {
      EXPECT_TRUE(Ended(child)) << "process " << child << " outlived the script";
      if (!Ended(child)) kill(child, SIGKILL);
    }
  }
}
