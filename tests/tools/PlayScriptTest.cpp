// ./play.sh -h and --help: the usage at once, on stdout, with status 0; any
// argument that is not one of the player's switches: the usage on stderr,
// with status 2. Neither builds (a build of a fresh clone takes minutes) nor
// plays (a play takes two).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/TestPack.h"

namespace {

const char* const kUsage = "usage: ./play.sh [switches]\n";

struct ScriptEnd {
  int status = -1;
  std::string output;  // stdout
  std::string errors;  // stderr
};

// The script with `args`, ended after 20 s: a usage not printed at once
// means a build and a play, which would otherwise run on for minutes.
ScriptEnd RunPlayScript(const std::string& args) {
  TempDir dir;
  const std::string errors = dir.Path() + "/stderr";
  const std::string command = "timeout 20 bash " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/play.sh") + " " +
                              args + " 2>" + ShellQuote(errors);
  ScriptEnd end;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return end;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) end.output.append(buffer, n);
  const int wait = pclose(pipe);
  end.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  end.errors = ReadTextFile(errors);
  return end;
}

void ExpectTheSwitchesListed(const std::string& usage) {
  for (const char* item : {"-640x480", "-1920x1080", "-fps", "-reso", "-nosync", "VELMORA_FIXED_STEP=1"})
    EXPECT_NE(usage.find(item), std::string::npos) << item;
}

}  // namespace

TEST(PlayScript, HelpPrintsTheUsageWithoutBuildingOrPlaying) {
  const char* const cases[] = {"--help", "-h", "-640x480 -fps --help", "-h -1280x720", "-help -h"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    const ScriptEnd end = RunPlayScript(args);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output.rfind(kUsage, 0), 0u) << end.output;
    EXPECT_EQ(end.errors, "");
    ExpectTheSwitchesListed(end.output);
  }
}

// The player finds its switches anywhere in its command line, so a word it
// does not know would otherwise start a build and a play.
TEST(PlayScript, AnUnknownArgumentPrintsTheUsageOnStderrAndEndsWith2WithoutBuilding) {
  struct Case {
    const char* args;
    const char* named;  // the argument the message names: the first unknown one
  };
  const Case cases[] = {
      {"-help", "-help"},          {"help", "help"},
      {"-640x480 -help", "-help"}, {"--fps", "--fps"},
      {"-FPS", "-FPS"},            {"-fps=1", "-fps=1"},
      {"640x480", "640x480"},      {"-640x480x", "-640x480x"},
      {"-1024x768", "-1024x768"},  {"'-fps -reso'", "-fps -reso"},
      {"''", ""},                  {"-nosync extra -also", "extra"},
      {"-", "-"},                  {"--", "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ScriptEnd end = RunPlayScript(c.args);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors.rfind("play.sh: unknown switch: " + std::string(c.named) + "\n" + kUsage, 0), 0u)
        << end.errors;
    EXPECT_EQ(end.errors.find("building"), std::string::npos) << end.errors;
    ExpectTheSwitchesListed(end.errors);
  }
}
