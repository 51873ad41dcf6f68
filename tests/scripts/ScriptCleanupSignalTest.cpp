// exit_on_signals of tools/signals.sh, in a script whose cleanup takes a
// while: once a signal has ended the script, more signals (make passes a
// kill on to its recipe, and a script above ends its whole tree, so a build
// script gets two at once; a terminal's hang-up reaches the whole group) do
// not cut its cleanup short, and it still ends with the first one's status,
// within seconds of its cleanup's end. A child caught in the middle of an
// exec when the signal comes is ended too; a process that only looks like
// one delays no end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/MarkedRun.h"
#include "support/StandIns.h"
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

// A process of the user's started with an empty first word and no
// environment (execve("/bin/sleep", {"", "300"}, {})) was taken for one in
// the middle of an exec, whose mark is read again: every end of every
// script looked at it again for seconds, a refusal took 24 s and a build's
// end minutes. Only a process whose whole command line is empty is one;
// and a process that ends between the listing of /proc and the read of its
// environment leaves no entries of the one read before it.
TEST(ScriptCleanup, AProcessWithAnEmptyFirstWordAndNoEnvironmentHoldsNoEnd) {
  class OddProcesses {
   public:
    explicit OddProcesses(int count) {
      for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
          char empty[] = "", seconds[] = "300";
          char* argv[] = {empty, seconds, nullptr};
          char* envp[] = {nullptr};
          execve("/bin/sleep", argv, envp);
          _exit(127);
        }
        if (pid > 0) m_pids.push_back(pid);
      }
    }
    ~OddProcesses() {
      for (const pid_t pid : m_pids) kill(pid, SIGKILL);
      for (const pid_t pid : m_pids) waitpid(pid, nullptr, 0);
    }
    const std::vector<pid_t>& Pids() const { return m_pids; }

   private:
    std::vector<pid_t> m_pids;
  };
  // Several, so that looking again at each for seconds passes any bound.
  const OddProcesses odd(4);
  ASSERT_EQ(odd.Pids().size(), 4u);
  const std::string signals = ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/tools/signals.sh");
  const std::string gone = "/proc/" + std::to_string(odd.Pids()[0]) + "0000000";
  TempDir dir;
  {
    // Once its exec is done, the odd process shows its command line.
    MarkedRun looks({"/bin/bash", "-c",
                     ". " + signals + "; until mapfile -d '' words </proc/" + std::to_string(odd.Pids()[0]) +
                         "/cmdline && [ \"${words[1]:-}\" = 300 ]; do :; done; mid_exec /proc/" + std::to_string(odd.Pids()[0]) +
                         " && echo mid-exec; entries=(" + ShellQuote("VELMORA_TREE_1=1") + "); read_environment " +
                         gone + "; echo \"${#entries[@]} entries\""},
                    dir.Path(), {}, dir.Path() + "/looks");
    EXPECT_EQ(looks.Wait(60), 0) << looks.Log();
    EXPECT_EQ(looks.Log(), "0 entries\n");
  }
  {
    MarkedRun refusal({"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/tools/fuzz_run.sh", "shader", "1.5"},
                      dir.Path(), {}, dir.Path() + "/refusal");
    EXPECT_EQ(refusal.Wait(kSecondsToEnd), 2) << refusal.Log();
  }
  StandIns standIns;
  standIns.Hold("cmake", "-S");
  MarkedRun build({"/bin/bash", std::string(VELMORA_SOURCE_DIR) + "/tools/build.sh", "--target", "velmora_pack",
                   dir.Path() + "/build"},
                  dir.Path(), {standIns.PathEntry()}, dir.Path() + "/log");
  const MarkedRun::Ending end =
      build.SignalWhenWritten(standIns.Announcements(), {"holds: cmake"}, SIGTERM, false, 600);
  EXPECT_EQ(end.status, 143) << build.Log();
  EXPECT_LT(end.seconds, kSecondsToEnd);
  EXPECT_EQ(build.EndSurvivors(), std::vector<std::string>{});
}
