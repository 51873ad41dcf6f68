// ./test.sh's arguments: ctest's own options pass through to ctest; any
// other argument (a typo such as --sanitze, a word without its option, an
// option without its value) prints the usage and ends with status 2 before
// anything builds or runs: ctest passes over a word it does not know, and
// the whole suite ran. A stand-in for bash, first on PATH, takes the place
// of the build the script starts with, says it ran and ends with 3, so a
// taken argument shows as status 3 with the build's arguments written, and
// nothing of the suite is built or run either way. ctest's options that
// print its version or help are taken with the setup alone, which takes
// the build's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScriptRun.h"
#include "support/TestPack.h"

namespace {

const char* const kUsage = "usage: ./test.sh [--sanitize] [ctest options]\n";

struct TestScriptEnd {
  ScriptEnd end;
  std::string built;  // the arguments the stand-in build was given; empty: none ran
};

// ./test.sh with `args`, each a word of its own.
TestScriptEnd RunTestScript(const std::vector<std::string>& args) {
  TempDir dir;
  const std::string built = dir.Path() + "/built";
  dir.WriteProgram("bin/bash", "#!/bin/sh\necho \"$*\" >>" + ShellQuote(built) + "\nexit 3\n");
  std::string command = "env PATH=" + ShellQuote(dir.Path() + "/bin:" + std::getenv("PATH")) + " /bin/bash " +
                        ShellQuote(std::string(VELMORA_SOURCE_DIR) + "/test.sh");
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  TestScriptEnd run;
  run.end = RunScript(command);
  std::FILE* file = std::fopen(built.c_str(), "r");
  if (file) {
    std::fclose(file);
    run.built = ReadTextFile(built);
  }
  return run;
}

std::string Words(const std::vector<std::string>& args) {
  std::string words;
  for (const std::string& arg : args) words += "[" + arg + "] ";
  return words;
}

// `call`: the script under tools/ the stand-in bash is given first, with
// its arguments.
void ExpectTaken(const std::vector<std::string>& args, const std::string& call) {
  SCOPED_TRACE(Words(args));
  const TestScriptEnd run = RunTestScript(args);
  EXPECT_EQ(run.end.status, 3) << run.end.errors;
  EXPECT_EQ(run.built, std::string(VELMORA_SOURCE_DIR) + "/tools/" + call + "\n");
  EXPECT_EQ(run.end.errors.find("usage"), std::string::npos) << run.end.errors;
}

// The options of the installed ctest's --help, each as test.sh is given it:
// with a value where the help shows one ("-R <regex>", "--repeat
// until-fail:<n>", "--preset=<preset>"), without one where it is optional
// ("--version [<file>]", "--show-only[=format]").
std::vector<std::vector<std::string>> CtestHelpOptions() {
  std::vector<std::vector<std::string>> options;
  std::FILE* pipe = popen("ctest --help", "r");
  if (!pipe) return options;
  std::string help;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0 && line.rfind("  /", 0) != 0) continue;
    const std::string forms = line.substr(2, line.find("= ") - 2);  // the description follows "= "
    // The forms, split at the commas outside [...] and <...>.
    int depth = 0;
    std::string form;
    for (const char c : forms + ",") {
      depth += (c == '[' || c == '<') - (c == ']' || c == '>');
      if (c != ',' || depth > 0) {
        form += c;
        continue;
      }
      form.erase(form.find_last_not_of(' ') + 1);
      form.erase(0, form.find_first_not_of(' '));
      const size_t end = form.find_first_of(" [=");
      const std::string name = form.substr(0, end);
      if (end == std::string::npos || form[end] == '[')
        options.push_back({name});
      else if (form[end] == '=')
        options.push_back({name + "=1"});
      else if (form[end + 1] == '[')
        options.push_back({name});
      else
        options.push_back({name, "1"});
      form.clear();
    }
  }
  return options;
}

}  // namespace

TEST(TestScriptUsage, AnArgumentNeitherItNorCtestTakesPrintsTheUsageAndEndsWith2BeforeAnyBuild) {
  struct Case {
    std::vector<std::string> args;
    std::string refusal;  // the line before the usage
  };
  const Case cases[] = {
      {{"--sanitze"}, "test.sh: neither test.sh nor ctest takes --sanitze\n"},
      {{"-sanitize"}, "test.sh: neither test.sh nor ctest takes -sanitize\n"},
      {{"--sanitize", "--sanitze"}, "test.sh: neither test.sh nor ctest takes --sanitze\n"},
      {{"-R", "Expression", "--sanitize"}, "test.sh: --sanitize comes first, before the ctest options\n"},
      {{"Expression"}, "test.sh: neither test.sh nor ctest takes Expression\n"},
      {{"-N", "Expression"}, "test.sh: neither test.sh nor ctest takes Expression\n"},
      {{"-R", "a", "b"}, "test.sh: neither test.sh nor ctest takes b\n"},
      {{"-RExpression"}, "test.sh: neither test.sh nor ctest takes -RExpression\n"},
      {{"--output-on-failures"}, "test.sh: neither test.sh nor ctest takes --output-on-failures\n"},
      {{"--verbose=1"}, "test.sh: neither test.sh nor ctest takes --verbose=1\n"},
      {{"-j"}, "test.sh: -j takes a value\n"},
      {{"-E", "Production", "-R"}, "test.sh: -R takes a value\n"},
      {{"--repeat"}, "test.sh: --repeat takes a value\n"},
      {{"-jx"}, "test.sh: neither test.sh nor ctest takes -jx\n"},
      {{"--"}, "test.sh: neither test.sh nor ctest takes --\n"},
      {{"-R -E"}, "test.sh: neither test.sh nor ctest takes -R -E\n"},
      {{""}, "test.sh: neither test.sh nor ctest takes \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Words(c.args));
    const TestScriptEnd run = RunTestScript(c.args);
    EXPECT_EQ(run.end.status, 2);
    EXPECT_EQ(run.built, "") << "it built";
    EXPECT_EQ(run.end.output, "");
    EXPECT_EQ(run.end.errors.rfind(c.refusal + kUsage, 0), 0u) << run.end.errors;
  }
}

// A value is taken whatever it looks like (an option's name, a word with a
// space), and --sanitize first picks the sanitized build.
TEST(TestScriptUsage, CtestsOwnOptionsPassThrough) {
  const std::vector<std::string> cases[] = {
      {},
      {"-R", "Expression"},
      {"-R", "--sanitze"},
      {"-E", "Production Shots", "-j4", "--output-on-failure"},
      {"-j8", "-N"},
      {"-VV", "--repeat", "until-fail:3", "--stop-on-failure", "--timeout", "600"},
      {"-L", "slow", "--no-tests=error", "--show-only=json-v1"},
      {"--tests-information", "--print-labels"},
      {"--test-command", "anything", "--at", "all"},
  };
  for (const std::vector<std::string>& args : cases) ExpectTaken(args, "build.sh");
  ExpectTaken({"--sanitize", "-R", "Expression"}, "build.sh build-asan -DVELMORA_ASAN=ON");
}

// Every option the installed ctest lists in its --help is taken: a ctest
// that gained one since would otherwise see it refused here. They are given
// on one line, each with its value, which also shows each value taken as
// one; the options of another project's build and test, which take the rest
// of the line, come last, each in a run of its own. Its ways to ask for its
// help print test.sh's usage instead (ScriptArguments tests them); those
// for its version and the --help-* ones, each in a run of its own, go to
// the setup and no build.
TEST(TestScriptUsage, EveryOptionOfCtestsHelpIsTaken) {
  const std::vector<std::vector<std::string>> options = CtestHelpOptions();
  ASSERT_GE(options.size(), 100u) << "the options of ctest --help were not read";
  const std::vector<std::string> takingTheRest = {"--build-and-test", "--build-options", "--test-command"};
  const std::vector<std::string> help = {"-h", "-H", "--help", "-help", "-usage", "/?"};
  const std::vector<std::string> version = {"--version", "-version", "/V"};
  std::vector<std::string> line;
  for (const std::vector<std::string>& option : options) {
    if (std::find(version.begin(), version.end(), option[0]) != version.end() || option[0].rfind("--help-", 0) == 0)
      ExpectTaken(option, "setup.sh");
    else if (std::find(takingTheRest.begin(), takingTheRest.end(), option[0]) == takingTheRest.end() &&
             std::find(help.begin(), help.end(), option[0]) == help.end())
      line.insert(line.end(), option.begin(), option.end());
  }
  for (const std::string& last : takingTheRest) {
    std::vector<std::string> args = line;
    args.push_back(last);
    ExpectTaken(args, "build.sh");
  }
}
