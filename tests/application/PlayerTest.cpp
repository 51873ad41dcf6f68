// The built player, run as a child process in a temporary directory with a
// data pack made for the test: exit codes, log lines, screenshots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <json/json.h>

#include "core/ClassDesc.h"
#include "sequence/ClassRegistry.h"
#include "platform/Threading.h"
#include "support/HostileInputs.h"
#include "support/PlayerRun.h"
#include "support/PrivateScreen.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

namespace {

const char* const kEmptySequence = "{ \"Items\" : [] }";

// The pack of `files` played to its end at 640x480 and fixed steps.
PlayerResult PlayToTheEnd(const PackFiles& files) {
  TempDir dir;
  if (!BuildPack(dir, files)) {
    ADD_FAILURE() << "the test pack was not built";
    return PlayerResult{};
  }
  PlayerOptions options;
  options.args = {"-640x480"};
  options.env = {"VELMORA_FIXED_STEP=1"};
  return RunPlayer(dir.Path(), options);
}

}  // namespace

TEST(Player, WithoutADisplayLogsAndExitsWithOne) {
  TempDir dir;
  PlayerOptions options;
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_EQ(run.exitCode, 1) << run.log;
  EXPECT_NE(run.log.find("Couldn't init glfw\n"), std::string::npos) << run.log;
}

TEST(Player, EmptyProductionStartsLogsAndEndsWithZero) {
  TempDir dir;
  ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq", kEmptySequence}}));
  PlayerOptions options;
  options.args = {"-640x480", "-fps"};
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_EQ(run.exitCode, 0) << run.log;
  for (const char* line : {"GLFW Version ", "OpenGL Version 4.5", "Compute:\n",
                           "- Max local work group invocations ", "- Max local work group sizes x:",
                           "- Max global work group counts x:"}) {
    EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
  }
}


// Every class the registry holds, in one sequence with properties, dynamic
// properties and drivers of every kind: it loads, plays to its last frame
// at fixed steps and tears down, and the run ends with 0.
TEST(Player, SequenceWithEveryRegisteredClassPlaysToItsEnd) {
  std::string items;
  int start = 0;
  for (const ClassDesc* desc : GetClassRegistry()) {
    if (!items.empty()) items += ",\n";
    const int end = start + 30;
    items += R"({"Class":")" + desc->m_name + R"(","Properties":{"Name":"fx)" + std::to_string(start) +
             R"(","Start":)" + std::to_string(start) + R"(,"End":)" + std::to_string(end) +
             R"J(,"FadeIn":0.1,"FadeOut":0.1,"_apAttribDrivers":[
               {"_eType":1,"_attribName":"TimeScale","_eInterpolation":2,
                "_aKeys":[{"x":0,"y":1,"z":0},{"x":0.25,"y":2,"z":0}]},
               {"_eType":2,"_attribName":"FadeIn","_fMin":0,"_fMax":0.2,"_fPeriod":1},
               {"_eType":3,"_attribName":"FadeOut","_fMin":0,"_fMax":0.2,"_fPeriod":1},
               {"_eType":4,"_attribName":"TimeScale","_fMin":0.5,"_fMax":1.5,"_fPeriod":1},
               {"_eType":5,"_attribName":"TimeScale","_sExpression":"1+a*sin(x)","nVarCount":1,
                "Vars":[{"name":"a","value":0.5}]},
               {"_eType":7,"_attribName":"TimeScale","_sVarName":"speed"}]},
              "PropertiesDynamic":{"Unknown":1}})J";
    start += 10;
  }
  const std::string sequence = "{ \"Items\" : [\n" + items + "\n] }";
  const PlayerResult run = PlayToTheEnd({{"Data/seq/_DemoFull_.seq", sequence}});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_FALSE(run.timedOut);
}

// The formulas that once crashed the player or froze it on its first frame,
// and every construct that repeats past the nesting bound, alone and under
// the short-circuit operators, each in an expression driver of its own
// effect: the production plays to its end and the run ends with 0; the
// formula that loops without end is stopped every frame, with one line.
TEST(Player, HostileFormulasInDriversLetTheProductionPlayOn) {
  std::vector<std::string> formulas = hostile::Formulas();
  for (const std::string& construct : hostile::RepeatedConstructs(510)) {
    formulas.push_back(construct);
    for (const std::string& formula : hostile::ShortCircuitPlaces(construct)) formulas.push_back(formula);
  }
  std::vector<std::string> items;
  for (const std::string& formula : formulas) {
    const std::string driver =
        R"({"_eType":5,"_attribName":"FadeIn","_sExpression":)" + Json::valueToQuotedString(formula.c_str()) + "}";
    items.push_back(SeqItem("fxBase", "formula" + std::to_string(items.size()), 0, 30,
                            R"("_apAttribDrivers":[)" + driver + "]"));
  }
  const PlayerResult run = PlayToTheEnd({{"Data/seq/_DemoFull_.seq", SeqFile(items)}});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_FALSE(run.timedOut);
  const std::string stopped =
      "[Expression] FadeIn: formula ran past its loop budget (1000000 passes of the simplest loop), value NaN\n";
  const size_t first = run.log.find(stopped);
  EXPECT_NE(first, std::string::npos) << run.log;
  EXPECT_EQ(run.log.find(stopped, first + 1), std::string::npos) << run.log;
}

// A player that cannot show the production says so in one line naming the
// file and what went wrong, and ends with 1; a main sequence that parses
// but holds no items plays nothing and ends with 0.
TEST(Player, APackOrMainSequenceThatCannotBeReadEndsTheStartWithOne) {
  const PackFiles empty = {{"Data/seq/_DemoFull_.seq", kEmptySequence}};
  auto pack = [](const std::string& mainSequence) {
    return [mainSequence](const TempDir& dir) { return BuildPack(dir, {{"Data/seq/_DemoFull_.seq", mainSequence}}); };
  };
  auto packFile = [](const std::string& bytes) {
    return [bytes](const TempDir& dir) {
      dir.WriteFile("Velmora-Pinvale.sts", bytes);
      return true;
    };
  };
  struct Case {
    const char* name;
    std::function<bool(const TempDir&)> lay;  // the working directory
    int exitCode;
    std::string line;  // the start-up failure's line; empty: none
  };
  const Case cases[] = {
      {"no pack", [](const TempDir&) { return true; }, 1,
       "[Application] cannot start: ./Velmora-Pinvale.sts: not found\n"},
      {"a pack that is not a ZIP", packFile("Corvanta production data, not zipped\n"), 1,
       "[Application] cannot start: ./Velmora-Pinvale.sts: not a ZIP archive\n"},
      {"an empty pack file", packFile(""), 1,
       "[Application] cannot start: ./Velmora-Pinvale.sts: not a ZIP archive\n"},
      {"a pack that is a directory",
       [](const TempDir& dir) {
         dir.WriteFile("Velmora-Pinvale.sts/Data/seq/_DemoFull_.seq", kEmptySequence);
         return true;
       },
       1, "[Application] cannot start: ./Velmora-Pinvale.sts: not a ZIP archive (a directory)\n"},
      {"a pack that is a FIFO",
       [](const TempDir& dir) { return mkfifo((dir.Path() + "/Velmora-Pinvale.sts").c_str(), 0600) == 0; }, 1,
       "[Application] cannot start: ./Velmora-Pinvale.sts: not a ZIP archive (not a regular file)\n"},
      {"a truncated pack",
       [&](const TempDir& dir) {
         if (!BuildPack(dir, empty)) return false;
         const std::string whole = ReadTextFile(dir.Path() + "/Velmora-Pinvale.sts");
         dir.WriteFile("Velmora-Pinvale.sts", whole.substr(0, whole.size() / 2));
         return true;
       },
       1, "[Application] cannot start: ./Velmora-Pinvale.sts: truncated or damaged ZIP archive\n"},
      {"a pack under another password",
       [&](const TempDir& dir) { return BuildPackRefusing(dir, empty, "Loud lanterns"); }, 1,
       "[Application] cannot start: seq/_DemoFull_.seq: cannot be read with the pack's password\n"},
      {"a pack built without the password", [&](const TempDir& dir) { return BuildPack(dir, empty, ""); }, 1,
       "[Application] cannot start: seq/_DemoFull_.seq: in the data pack but not under the pack's password\n"},
      {"a pack without the main sequence",
       [](const TempDir& dir) { return BuildPack(dir, {{"Data/seq/other.seq", kEmptySequence}}); }, 1,
       "[Application] cannot start: seq/_DemoFull_.seq: not found in the data pack\n"},
      {"a main sequence that is not JSON", pack("not json at all"), 1,
       "[Application] cannot start: seq/_DemoFull_.seq: JSON error: * Line 1, Column 1 Syntax error: value, "
       "object or array expected.\n"},
      {"an empty main sequence file", pack(""), 1,
       "[Application] cannot start: seq/_DemoFull_.seq: JSON error: * Line 1, Column 1 Syntax error: value, "
       "object or array expected.\n"},
      {"a main sequence cut short", pack("{ \"Items\" : [ {\"Class\":\"fxBase\", \"Prop"), 1,
       "[Application] cannot start: seq/_DemoFull_.seq: JSON error: * Line 1, Column 34 Missing '}' or object "
       "member name\n"},
      {"a main sequence nested too deeply", pack(std::string(100000, '[')), 1,
       "[Application] cannot start: seq/_DemoFull_.seq: JSON error: nested deeper than 256 levels\n"},
      {"a main sequence without items", pack(kEmptySequence), 0, ""},
      {"a main sequence whose root is an array", pack("[1,2,3]"), 0, ""},
      {"a main sequence whose items are not effects", pack("{\"Items\":{\"Class\":3}}"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.lay(dir));
    PlayerOptions options;
    options.args = {"-640x480"};
    const PlayerResult run = RunPlayer(dir.Path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
    size_t lines = 0;
    for (size_t at = run.log.find("cannot start"); at != std::string::npos; at = run.log.find("cannot start", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.line.empty() ? 0u : 1u) << run.log;
    if (!c.line.empty()) {
      EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
    }
    // The main sequence's own reader stays silent: the one line is the shell's.
    EXPECT_EQ(run.log.find("[Sequence] seq/_DemoFull_.seq"), std::string::npos) << run.log;
  }
}

TEST(Player, EscapeEndsTheRun) {
  PrivateScreen screen(320, 240);
  ASSERT_TRUE(screen.Ready());
  TempDir dir;
  // One effect with a window of an hour: only Escape can end this run.
  ASSERT_TRUE(BuildPack(dir, {{"Data/seq/_DemoFull_.seq",
                               R"({"Items":[{"Class":"fxBase","Properties":{"Start":0,"End":216000}}]})"}}));
  PlayerOptions options;
  options.env = {"DISPLAY=" + screen.Display()};
  options.timeoutSeconds = 60.0;
  options.waitForLog = "OpenGL Version";
  bool sent = false;
  options.whileRunning = [&] {
    // Give the loop time to start, then press Escape.
    platform::SleepMs(1500);
    sent = screen.SendEscape();
  };
  const PlayerResult run = RunPlayer(dir.Path(), options);
  EXPECT_TRUE(sent);
  EXPECT_FALSE(run.timedOut) << run.log;
  EXPECT_EQ(run.exitCode, 0) << run.log;
}

// A production that nests a part holding a reference, references an effect
// of a file that nests the production, and nests itself once: it plays to
// its end, refuses the self-nesting with one line, and ends with 0.
TEST(Player, NestedPartsAndReferencesPlayToTheirEnd) {
  const std::string main = SeqFile({
      SeqItem("fxSequence", "part", 0, 90, R"("Sequence File": "seq/part.seq", "Time Seek": 0.5)"),
      SeqItem("fxReference", "from show", 30, 120, R"("Sequence File": "seq/show.seq", "Fx Name": "badge")"),
      SeqItem("fxSequence", "again", 60, 120, R"("Sequence File": "seq/_DemoFull_.seq")"),
      SeqItem("fxBase", "rings", 0, 120),
  });
  const std::string part = SeqFile({
      SeqItem("fxReference", "echo", 0, 60, R"("Sequence File": "seq/_DemoFull_.seq", "Fx Name": "rings")"),
      SeqItem("fxBase", "inner", 0, 45),
  });
  const std::string show = SeqFile({
      SeqItem("fxSequence", "whole", 0, 120, R"("Sequence File": "Data/seq/_DemoFull_.seq")"),
      SeqItem("fxBase", "badge", 20, 80),
  });
  const PlayerResult run =
      PlayToTheEnd({{"Data/seq/_DemoFull_.seq", main}, {"Data/seq/part.seq", part}, {"Data/seq/show.seq", show}});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_FALSE(run.timedOut);
  size_t refused = 0;
  for (size_t at = run.log.find("would play inside itself"); at != std::string::npos;
       at = run.log.find("would play inside itself", at + 1))
    ++refused;
  EXPECT_EQ(refused, 1u) << run.log;
}
