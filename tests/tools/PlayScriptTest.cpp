// ./play.sh -h and --help: the usage at once, on stdout, with status 0,
// without building (a build of a fresh clone takes minutes) and without
// playing (a play takes two).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TestPack.h"

namespace {

struct ScriptEnd {
  int status = -1;
  std::string output;  // stdout and stderr
};

// The script with `args`, ended after 20 s: a usage not printed at once
// means a build and a play, which would otherwise run on for minutes.
ScriptEnd RunPlayScript(const std::string& args) {
  const std::string command = "timeout 20 bash " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/play.sh") + " " + args + " 2>&1";
  ScriptEnd end;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return end;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) end.output.append(buffer, n);
  const int wait = pclose(pipe);
  end.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return end;
}

}  // namespace

TEST(PlayScript, HelpPrintsTheUsageWithoutBuildingOrPlaying) {
  const char* const cases[] = {"--help", "-h", "-640x480 -fps --help", "-h -1280x720"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const ScriptEnd end = RunPlayScript(args);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output.rfind("usage: ./play.sh [switches]\n", 0), 0u) << end.output;
    EXPECT_EQ(end.output.find("building"), std::string::npos) << end.output;
    for (const char* item : {"-640x480", "-1920x1080", "-fps", "-reso", "-nosync", "VELMORA_FIXED_STEP=1"})
      EXPECT_NE(end.output.find(item), std::string::npos) << item;
  }
}
