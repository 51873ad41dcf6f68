// Every script a user runs, ./test.sh, ./play.sh, tools/build.sh,
// tools/screenshots.sh, tools/setup.sh, tools/play_virtual.sh and each
// tools/fuzz_*.sh: -h and --help print its usage (its header comment) on
// stdout with status 0; an argument it does not take (an option, a folder
// whose name starts with "-", a word after the folder that is no CMake
// option, seconds that are not a whole number, one argument too many, no
// player) prints a line naming it, then the usage, on stderr with status 2.
// Neither builds nor makes anything, nor does ./test.sh given ctest's
// options that print its version or help, which go to ctest. The scripts
// run from a clone of links in a folder of the test's own, with stand-ins
// first on PATH for every program that would set up, build, lock or start
// something; a stand-in that is reached writes its name and fails, and the
// clone's folder and TMPDIR must hold nothing new.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "scripts/PackBuilds.h"
#include "scripts/StandInRuns.h"
#include "support/ScriptRun.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// The clone's PATH after its stand-ins.
const char* const kSystemPath = "/usr/bin:/bin";

// What a script would set up, build, lock, configure or start with.
const char* const kStandIns[] = {"bash",     "cmake", "ctest", "clang",  "clang++", "python3", "pkg-config", "Xvfb",
                                 "xdpyinfo", "flock", "mkdir", "mktemp", "apt-get", "sudo",    "dpkg"};

// The scripts a user runs, as a path under the clone: test.sh, play.sh,
// tools/build.sh, tools/screenshots.sh, tools/setup.sh,
// tools/play_virtual.sh and every tools/fuzz_*.sh but the one the others
// source.
std::vector<std::string> UserScripts() {
  std::vector<std::string> scripts = {
      "test.sh", "play.sh", "tools/build.sh", "tools/screenshots.sh", "tools/setup.sh", "tools/play_virtual.sh"};
  for (const auto& entry : fs::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/tools")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("fuzz_", 0) == 0 && entry.path().extension() == ".sh" && name != "fuzz_shared.sh")
      scripts.push_back("tools/" + name);
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

// The usage a script prints: its header comment, the lines after the first
// that start with "#", each without its "#" and the space after it.
std::string HeaderComment(const std::string& script) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + script);
  std::string usage, line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind('#', 0) == 0)
    usage += line.substr(line.rfind("# ", 0) == 0 ? 2 : 1) + "\n";
  return usage;
}

std::string Words(const std::vector<std::string>& args) {
  std::string words;
  for (const std::string& arg : args) words += "[" + arg + "] ";
  return words;
}

// A clone of links to the project's scripts, beside the stand-ins; each run
// tells what it reached and what it made.
class LinkedClone {
 public:
  LinkedClone() : m_root(m_dir.Path() + "/root") {
    std::vector<std::string> tools;
    for (const auto& entry : fs::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/tools"))
      if (entry.path().extension() == ".sh") tools.push_back(entry.path().filename().string());
    LinkTools(m_root, tools);
    for (const char* script : {"test.sh", "play.sh"})
      fs::create_symlink(std::string(VELMORA_SOURCE_DIR) + "/" + script, m_root + "/" + script);
    for (const char* program : kStandIns) WriteStandIn(program, "exit 3");
    fs::create_directories(m_dir.Path() + "/tmp");
    m_before = FolderContents(m_dir.Path(), 3);
  }

  // The script run with `args`, each a word of its own.
  ScriptEnd Run(const std::string& script, const std::vector<std::string>& args) const {
    std::string command = "env PATH=" + ShellQuote(m_dir.Path() + "/bin:" + kSystemPath) +
                          " TMPDIR=" + ShellQuote(m_dir.Path() + "/tmp") + " /bin/bash " +
                          ShellQuote(m_root + "/" + script);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    return RunScript(command);
  }

  // From now on, `program`'s stand-in writes its call, then runs the
  // program `real` of the system's PATH with the call's arguments.
  void Pass(const std::string& program, const std::string& real) const {
    WriteStandIn(program, "PATH=" + ShellQuote(kSystemPath) + " exec " + real + " \"$@\"");
  }

  // The clone's folder, where its scripts lie.
  const std::string& Root() const { return m_root; }
  // The file the stand-ins write their calls to.
  std::string Reached() const { return m_dir.Path() + "/reached"; }
  // The stand-ins' calls since the last look, one a line.
  std::string TakeReached() const {
    const std::string calls = fs::exists(Reached()) ? ReadTextFile(Reached()) : "";
    fs::remove(Reached());
    return calls;
  }
  // Whether the folder of the clone, the stand-ins and TMPDIR holds what it
  // held at the start; what was made is then removed.
  bool Unchanged() {
    const std::vector<std::string> now = FolderContents(m_dir.Path(), 3);
    for (const std::string& made : now)
      if (std::find(m_before.begin(), m_before.end(), made) == m_before.end())
        fs::remove_all(m_dir.Path() + "/" + made);
    return now == m_before;
  }

 private:
  // A stand-in that writes its name and the call's arguments, then runs the
  // shell line `then`.
  void WriteStandIn(const std::string& program, const std::string& then) const {
    m_dir.WriteProgram("bin/" + program,
                       "#!/bin/sh\necho " + program + " \"$*\" >>" + ShellQuote(Reached()) + "\n" + then + "\n");
  }

  TempDir m_dir;
  std::string m_root;
  std::vector<std::string> m_before;
};

// The script, then the run's arguments.
struct Case {
  std::string script;
  std::vector<std::string> args;
  std::string refusal;  // the line before the usage, after "<script's name>: "
};

void ExpectNothingRunOrMade(LinkedClone& clone) {
  EXPECT_EQ(clone.TakeReached(), "") << "it went on to build";
  EXPECT_TRUE(clone.Unchanged()) << "it made a file or folder";
}

// Every case of a fuzz script's one argument, for `script` given `before`
// first (fuzz_run.sh's target).
void AddFuzzRefusals(const std::string& script, const std::vector<std::string>& before, std::vector<Case>& cases) {
  const std::string seconds = "not a whole number of seconds from 1 to 999999999, nor build: ";
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"abc"}, seconds + "abc"},
      {{"1.5"}, seconds + "1.5"},
      {{"0"}, seconds + "0"},
      {{"1e3"}, seconds + "1e3"},
      {{" 60"}, seconds + " 60"},
      {{""}, seconds},
      {{"1000000000"}, seconds + "1000000000"},
      {{"Build"}, seconds + "Build"},
      {{"-x"}, "unknown option: -x"},
      {{"-60"}, "unknown option: -60"},
      {{"--seconds=60"}, "unknown option: --seconds=60"},
      {{"60", "build"}, "takes one argument, the seconds or build, not 2"},
  };
  for (const auto& [args, refusal] : refusals) {
    // fuzz_run.sh takes seed files after the seconds.
    if (!before.empty() && args.size() > 1) continue;
    std::vector<std::string> line = before;
    line.insert(line.end(), args.begin(), args.end());
    cases.push_back({script, line, refusal});
  }
}

}  // namespace

TEST(ScriptArguments, HelpPrintsTheUsageOnStdoutWithStatus0AndBuildsNothing) {
  std::vector<Case> cases;
  for (const std::string& script : UserScripts()) {
    cases.push_back({script, {"-h"}, ""});
    cases.push_back({script, {"--help"}, ""});
  }
  // ctest's own ways to ask for its help.
  for (const char* help : {"-H", "-help", "-usage", "/?"}) cases.push_back({"test.sh", {help}, ""});
  cases.push_back({"test.sh", {"--sanitize", "-h"}, ""});
  cases.push_back({"test.sh", {"-R", "Expression", "--help"}, ""});
  cases.push_back({"tools/build.sh", {"--target", "velmora_player", "--help"}, ""});
  cases.push_back({"tools/build.sh", {"build-asan", "-DVELMORA_ASAN=ON", "-h"}, ""});
  cases.push_back({"tools/fuzz_run.sh", {"shader", "-h"}, ""});
  LinkedClone clone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + Words(c.args));
    const ScriptEnd end = clone.Run(c.script, c.args);
    const std::string usage = HeaderComment(c.script);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output, usage);
    EXPECT_EQ(end.errors, "");
    // The header says how the script is called.
    EXPECT_NE(usage.find(c.script == "test.sh"   ? "./test.sh"
                         : c.script == "play.sh" ? "./play.sh"
                                                 : c.script),
              std::string::npos)
        << usage;
    ExpectNothingRunOrMade(clone);
  }
  // It says where ctest's options are listed.
  EXPECT_NE(HeaderComment("test.sh").find("ctest --help"), std::string::npos);
}

TEST(ScriptArguments, AnArgumentItDoesNotTakePrintsTheUsageOnStderrWithStatus2AndBuildsNothing) {
  std::vector<Case> cases = {
      {"test.sh", {"--sanitze"}, "neither test.sh nor ctest takes --sanitze"},
      {"test.sh", {"-R"}, "-R takes a value"},
      {"play.sh", {"-help"}, "unknown switch: -help"},
      {"play.sh", {"60"}, "unknown switch: 60"},
      {"tools/build.sh", {"-x"}, "unknown option: -x"},
      {"tools/build.sh", {"-help"}, "unknown option: -help"},
      {"tools/build.sh", {"--jobs", "8"}, "unknown option: --jobs"},
      {"tools/build.sh", {"-build"}, "unknown option: -build"},
      {"tools/build.sh", {"--target=velmora_player"}, "unknown option: --target=velmora_player"},
      {"tools/build.sh", {"--target", "velmora_player", "-x"}, "unknown option: -x"},
      {"tools/build.sh", {"--target"}, "--target takes a target's name"},
      {"tools/build.sh", {"--target", ""}, "--target takes a target's name"},
      {"tools/build.sh", {"--target", "--velmora_player"}, "--target takes a target's name"},
      {"tools/build.sh", {"--target", "-DVELMORA_ASAN=ON"}, "--target takes a target's name"},
      {"tools/build.sh", {"build", "velmora_player"}, "not a CMake option: velmora_player"},
      {"tools/build.sh", {"build-asan", "-DVELMORA_ASAN=ON", "velmora_player"}, "not a CMake option: velmora_player"},
      {"tools/build.sh", {"build", "-D", "VELMORA_ASAN=ON", "ON"}, "not a CMake option: ON"},
      {"tools/build.sh", {"build", "-Wno-dev", "Release"}, "not a CMake option: Release"},
      {"tools/build.sh", {"build", ""}, "not a CMake option: "},
      {"tools/screenshots.sh", {"docs"}, "takes no argument: docs"},
      {"tools/screenshots.sh", {"-x"}, "takes no argument: -x"},
      {"tools/setup.sh", {"-y"}, "takes no argument: -y"},
      {"tools/fuzz_run.sh", {}, "the first argument names a target under fuzz/"},
      {"tools/fuzz_run.sh", {"-x"}, "the first argument names a target under fuzz/"},
      {"tools/play_virtual.sh", {}, "the first argument is the player to run"},
      {"tools/play_virtual.sh", {"-640x480"}, "unknown option: -640x480"},
      {"tools/play_virtual.sh", {"-help", "./Velmora-Pinvale"}, "unknown option: -help"},
  };
  for (const std::string& script : UserScripts()) {
    if (script.rfind("tools/fuzz_", 0) == 0)
      AddFuzzRefusals(script,
                      script == "tools/fuzz_run.sh" ? std::vector<std::string>{"shader"} : std::vector<std::string>{},
                      cases);
  }
  LinkedClone clone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + Words(c.args));
    const ScriptEnd end = clone.Run(c.script, c.args);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors, fs::path(c.script).filename().string() + ": " + c.refusal + "\n" + HeaderComment(c.script));
    ExpectNothingRunOrMade(clone);
  }
}

// The value of a CMake option that takes it as the next word is not taken
// for a word of its own: the build goes on, to its setup.
TEST(ScriptArguments, TheValueOfACMakeOptionIsTakenWithIt) {
  const std::vector<std::string> cases[] = {
      {"build", "-S", "src"},
      {"build", "-B", "out"},
      {"build", "-C", "cache.cmake"},
      {"build", "-D", "VELMORA_ASAN=ON"},
      {"build", "-U", "VELMORA_*"},
      {"build", "-G", "Unix Makefiles"},
      {"build", "-T", "host=x64"},
      {"build", "-A", "x64"},
      {"build", "--toolchain", "clang.cmake"},
      {"build", "--install-prefix", "/opt/velmora"},
      {"build", "--preset", "default"},
      {"--target", "velmora_player", "build-tsan", "-DVELMORA_TSAN=ON", "-D", "X=1", "-Wno-dev"},
  };
  LinkedClone clone;
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(Words(args));
    const ScriptEnd end = clone.Run("tools/build.sh", args);
    EXPECT_EQ(end.status, 3) << end.errors;  // the stand-in's
    EXPECT_EQ(clone.TakeReached(), "bash " + clone.Root() + "/tools/setup.sh\n");
    EXPECT_TRUE(clone.Unchanged());
  }
}

// ctest's options that print its version or its help, wherever they stand,
// reach ctest once the setup has run, and nothing is built: the run prints
// what ctest alone prints.
TEST(ScriptArguments, CtestsVersionAndHelpGoToCtestWithNothingBuilt) {
  const std::vector<std::string> cases[] = {
      {"--version"},
      {"-version"},
      {"/V"},
      {"--sanitize", "--version"},
      {"-R", "Expression", "-j4", "--help-policy-list"},
      {"--help-command", "add_test"},
      {"--help-variable-list", "-N"},
      {"-R", "--version"},
  };
  LinkedClone clone;
  // The setup ends at once, as where every package is in; ctest is the real one.
  clone.Pass("bash", "true");
  clone.Pass("ctest", "ctest");
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(Words(args));
    const std::vector<std::string> ctestArgs(args.begin() + (args[0] == "--sanitize"), args.end());
    std::string alone = "env PATH=" + ShellQuote(kSystemPath) + " ctest";
    for (const std::string& arg : ctestArgs) alone += " " + ShellQuote(arg);
    const ScriptEnd expected = RunScript(alone);
    ASSERT_EQ(expected.status, 0) << expected.errors;
    ASSERT_NE(expected.output, "");
    std::string words;
    for (const std::string& arg : ctestArgs) words += (words.empty() ? "" : " ") + arg;

    const ScriptEnd end = clone.Run("test.sh", args);
    EXPECT_EQ(end.status, 0) << end.errors;
    EXPECT_EQ(end.output, expected.output);
    EXPECT_EQ(end.errors, expected.errors);
    EXPECT_EQ(clone.TakeReached(), "bash " + clone.Root() + "/tools/setup.sh\nctest " + words + "\n");
    EXPECT_TRUE(clone.Unchanged()) << "it made a file or folder";
  }
}

// The script the fuzz scripts source is no command: run, with whatever
// arguments, it says so in one line and ends with 2, running nothing (it
// printed four errors and ended with 0). Nor does it carry a run bit.
TEST(ScriptArguments, TheScriptTheFuzzScriptsSourceSaysItIsNotRun) {
  const std::string script = "tools/fuzz_shared.sh";
  EXPECT_EQ(fs::status(std::string(VELMORA_SOURCE_DIR) + "/" + script).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  LinkedClone clone;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"60"}}) {
    SCOPED_TRACE(Words(args));
    const ScriptEnd end = clone.Run(script, args);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors, "fuzz_shared.sh: sourced by the fuzz scripts, not run; run one of them (tools/fuzz_*.sh -h)\n");
    ExpectNothingRunOrMade(clone);
  }
}
