// ./play.sh -h and --help: the usage at once, on stdout, with status 0; any
// argument that is not one of the player's switches: the usage on stderr,
// with status 2. Neither builds (a build of a fresh clone takes minutes) nor
// plays (a play takes two).
#include <gtest/gtest.h>

#include <string>

#include "support/ScriptRun.h"
#include "support/TestPack.h"

namespace {

const char* const kUsage = "usage: ./play.sh [switches]\n";

ScriptEnd RunPlayScript(const std::string& args) {
  return RunScript("bash " + ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/play.sh") + " " + args);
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
