// Sequence files read from a real data pack: a file with an item of every
// registered class loads, plays to its end and tears down; missing, empty and
// broken files never crash and leave the sequence sound.
#include <gtest/gtest.h>

#include "Loader/AssetPath.h"
#include "sequence/fxBase.h"
#include "sequence/ClassRegistry.h"
#include "sequence/Driver.h"
#include "sequence/rvSequence.h"
#include "support/GLFixture.h"
#include "support/LogCapture.h"
#include "support/ProbeEffect.h"
#include "support/TestPack.h"

namespace {

// The builder's default settings are used. The text goes into the pack and is parsed like any file
// read from disk.
std::string ToText(const Json::Value& root) {
  Json::StreamWriterBuilder writer;
  return Json::writeString(writer, root);
}

// One item of every registered class, each with properties, a per-object
// value and a key-frame driver on its fade-in.
std::string EverythingSequence() {
  // index names each item and staggers it by 6 frames. Item 2, for example, spans frames 12 to 72,
  // and the last item's End becomes the sequence's frame max.
  Json::Value root;
  int index = 0;
  for (const ClassDesc* desc : GetClassRegistry()) {
    Json::Value item;
    item["Class"] = desc->m_name;
    Json::Value& props = item["Properties"];
    props["Name"] = "item" + std::to_string(index);
    props["Start"] = index * 6;
    props["End"] = 60 + index * 6;
    props["FadeIn"] = 0.25;
    // The driver has two keys, x as time and y as value: 0.1 at 0 and 0.5 at 1. The loop below
    // expects straight-line values between them.
    Json::Value driver;
    driver["_eType"] = DriverKeyFrame;
    driver["_attribName"] = "FadeIn";
    driver["_eInterpolation"] = 1;
    Json::Value key;
    key["x"] = 0.0;
    key["y"] = 0.1;
    key["z"] = 0.0;
    driver["_aKeys"].append(key);
    // The same key object is appended again after editing, so z stays 0.0 in the second key too.
    key["x"] = 1.0;
    key["y"] = 0.5;
    driver["_aKeys"].append(key);
    props["_apAttribDrivers"].append(driver);
    // Every class gets the dynamic value, though only the probe is read back for it.
    item["PropertiesDynamic"]["Dyn/Gain"] = 0.5;
    root["Items"].append(item);
    ++index;
  }
  return ToText(root);
}

// Before each test this fixture provides a GL context, points data lookups at "Data" and registers
// the probe class.
class SequenceFile : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    SetDataDirectory("Data");
    RegisterProbeClass();
  }

  // A failed ASSERT inside this helper returns only from Pack. The test goes on, and its later
  // loads fail instead.
  void Pack(const PackFiles& files) {
    ASSERT_TRUE(BuildPack(m_dir, files));
    EnterDir(m_dir);
  }

  TempDir m_dir;
};

// Item "a" spans frames 0 to 60 and "b" spans 30 to 120, so the two windows overlap.
const char* const kTwoItems =
    "{\"Items\": [\n"
    "  {\"Class\": \"fxProbe\", \"Properties\": {\"Name\": \"a\", \"Start\": 0, \"End\": 60}},\n"
    "  {\"Class\": \"fxProbe\", \"Properties\": {\"Name\": \"b\", \"Start\": 30, \"End\": 120}}\n"
    "]}\n";

}  // namespace

TEST_F(SequenceFile, AnItemOfEveryClassLoadsPlaysAndTearsDown) {
  const std::string text = EverythingSequence();
  Pack({{"Data/seq/all.seq", text}});
  const size_t classes = GetClassRegistry().size();

  rvSequence sequence(1);
  // The second argument initialises each item as it loads; without it items stay in state None
  // (see the next test).
  ASSERT_TRUE(sequence.LoadSequence("seq/all.seq", true));
  EXPECT_EQ(sequence.m_path, "seq/all.seq");
  ASSERT_EQ(sequence.m_items.size(), classes);
  for (size_t i = 0; i < classes; ++i) {
    fxBase* fx = sequence.m_items[i];
    EXPECT_EQ(fx->m_classDesc->m_name, GetClassRegistry()[i]->m_name);
    EXPECT_EQ(fx->m_state, StateInitialized);
    EXPECT_EQ(fx->m_owner, &sequence);
    EXPECT_EQ(fx->m_name, "item" + std::to_string(i));
    EXPECT_EQ(fx->m_start, static_cast<int>(i) * 6);
    EXPECT_EQ(fx->m_drivers.size(), 1u);
    EXPECT_FALSE(fx->m_reInit);
  }
  // The frame max is the latest End, that of the last item. For example, 34 classes give 60 + 33 *
  // 6 = 258.
  EXPECT_EQ(sequence.GetFrameMax(), 60 + static_cast<int>(classes - 1) * 6);
  EXPECT_EQ(static_cast<fxProbe*>(sequence.FindItem("item" + std::to_string(classes - 1)))->m_gain, 0.5f);

  // Played as the application plays it, with its frame step.
  sequence.m_time = 0.0f;
  sequence.m_playing = true;
  // Items are put in StatePrepared before playing. The loop then checks only items that have
  // reached StateRunning.
  for (fxBase* fx : sequence.m_items) fx->SetState(StatePrepared);
  int frames = 0;
  // The cap of 10000 steps (about 166 s at 1/60 s) ends a sequence that never stops instead of
  // hanging the test.
  while (sequence.m_playing && frames < 10000) {
    sequence.Update(1.0f / 60.0f);
    for (fxBase* fx : sequence.m_items) {
      // The driver owns the fade-in: 0.1 at the start, 0.5 after one second.
      if (fx->m_state == StateRunning) {
        // With keys at times 0 and 1, an item 0.5 s into its window must have a fade-in of 0.1 +
        // 0.4 * 0.5 = 0.3.
        EXPECT_NEAR(fx->m_fadeIn, 0.1f + 0.4f * fx->m_localTime, 1e-4f);
      }
    }
    ++frames;
  }
  EXPECT_FALSE(sequence.m_playing);
  // The exact equality shows playback stops at the frame max converted at 60 frames per second,
  // without overshooting by a step.
  EXPECT_EQ(sequence.m_time, sequence.GetFrameMax() / 60.0f);
  for (fxBase* fx : sequence.m_items) EXPECT_EQ(fx->m_state, StateInitialized);
  // The last item's 60-frame window at 1/60 s per step gives about 60 updates, so more than 50
  // shows it really ran.
  EXPECT_GT(static_cast<fxProbe*>(sequence.m_items.back())->m_updates, 50);

  sequence.Clear();
  EXPECT_TRUE(sequence.m_items.empty());
  // The journal is kept by item name, so it survives Clear deleting the object.
  EXPECT_EQ(ProbeCalls("item" + std::to_string(classes - 1)).substr(0, 4), "Init");
}

// A load without init also leaves m_time alone. A load with init resets it to 0, as the second
// half checks.
TEST_F(SequenceFile, LoadingWithoutInitLeavesTheItemsInStateNone) {
  Pack({{"Data/seq/a.seq", kTwoItems}});
  rvSequence sequence(0);
  sequence.m_time = 3.0f;
  ASSERT_TRUE(sequence.LoadSequence("seq/a.seq", false));
  ASSERT_EQ(sequence.m_items.size(), 2u);
  EXPECT_EQ(sequence.m_items[0]->m_state, StateNone);
  EXPECT_EQ(sequence.m_time, 3.0f);

  ASSERT_TRUE(sequence.LoadSequence("seq/a.seq", true));
  EXPECT_EQ(sequence.m_items[0]->m_state, StateInitialized);
  EXPECT_EQ(sequence.m_time, 0.0f);
  // Reloading cleared the first load's items.
  EXPECT_EQ(ProbeCalls("a"), "Delete Init");
}

TEST_F(SequenceFile, MissingOrEmptyFilesLeaveTheSequenceAsItWas) {
  Pack({{"Data/seq/a.seq", kTwoItems}, {"Data/seq/empty.seq", ""}});
  rvSequence sequence(0);
  ASSERT_TRUE(sequence.LoadSequence("seq/a.seq", true));
  // The empty path is included: a failed load of any kind keeps the earlier path and items.
  for (const char* path : {"seq/empty.seq", "seq/missing.seq", ""}) {
    EXPECT_FALSE(sequence.LoadSequence(path, true)) << path;
    EXPECT_EQ(sequence.m_path, "seq/a.seq");
    EXPECT_EQ(sequence.m_items.size(), 2u);
  }
}

TEST_F(SequenceFile, CarriageReturnsAreIgnored) {
  std::string crlf;
  // Every newline becomes CR LF.
  for (char c : std::string(kTwoItems)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The insert lands just after the opening quote, making the name "\ra". Reading back "a" shows
  // carriage returns are dropped everywhere before parsing, not only at line ends.
  crlf.insert(crlf.find("\"a\"") + 1, "\r");  // even inside a string
  Pack({{"Data/seq/crlf.seq", crlf}});
  rvSequence sequence(0);
  LogCapture log;
  ASSERT_TRUE(sequence.LoadSequence("seq/crlf.seq", false));
  ASSERT_EQ(sequence.m_items.size(), 2u);
  EXPECT_EQ(sequence.m_items[0]->m_name, "a");
  EXPECT_EQ(sequence.m_items[1]->m_end, 120);
  EXPECT_EQ(log.Text(), "");
}

// JsonCpp keeps object members sorted by key, so "a" is taken before "z" whatever the order in the
// file.
TEST_F(SequenceFile, ItemsGivenAsAnObjectAreTakenInKeyOrder) {
  Pack({{"Data/seq/o.seq", R"({"Items": {"z": {"Class": "fxProbe", "Properties": {"Name": "last"}},
                                       "a": {"Class": "fxProbe", "Properties": {"Name": "first"}}}})"}});
  rvSequence sequence(0);
  ASSERT_TRUE(sequence.LoadSequence("seq/o.seq", false));
  ASSERT_EQ(sequence.m_items.size(), 2u);
  EXPECT_EQ(sequence.m_items[0]->m_name, "first");
}

// An unknown class, an unknown attribute ("Colour"), an item with no Class and an unknown
// top-level member ("Version") are all dropped without a log line.
TEST_F(SequenceFile, UnknownClassesAndAttributesVanishSilently) {
  Pack({{"Data/seq/u.seq", R"({"Items": [{"Class": "fxNoSuchEffect", "Properties": {"Name": "ghost"}},
      {"Class": "fxProbe", "Properties": {"Name": "real", "Colour": 3, "Probe/Value": 1.5}},
      {"Properties": {"Name": "classless"}}], "Version": 3})"}});
  rvSequence sequence(0);
  LogCapture log;
  ASSERT_TRUE(sequence.LoadSequence("seq/u.seq", true));
  ASSERT_EQ(sequence.m_items.size(), 1u);
  EXPECT_EQ(sequence.m_items[0]->m_name, "real");
  EXPECT_EQ(static_cast<fxProbe*>(sequence.m_items[0])->m_value, 1.5f);
  EXPECT_EQ(log.Text(), "");
}

// Only syntax errors are logged. Values of the wrong type anywhere are skipped silently, and
// whatever still has its class becomes an item.
TEST_F(SequenceFile, BrokenFilesNeverCrashThePlayer) {
  struct Case {
    const char* name;
    std::string text;
    size_t items;     // what survives
    bool logsError;   // a syntax error is reported
  };
  const std::string full = kTwoItems;
  const Case cases[] = {
      {"truncated after the first item", full.substr(0, full.find("},\n") + 3), 1, true},
      // The reader keeps the members read before the break: the first item
      // has its class and becomes an effect.
      {"truncated inside the first item", full.substr(0, full.find("\"Properties\"")), 1, true},
      {"not JSON", "this is not a sequence", 0, true},
      {"binary", std::string("\x00\xff\x13\x37", 4), 0, true},
      {"array root", "[{\"Class\": \"fxProbe\"}]", 0, false},
      {"number root", "42", 0, false},
      {"string root", "\"Items\"", 0, false},
      {"items a string", R"({"Items": "fxProbe"})", 0, false},
      {"items of every type", R"({"Items": [1, "fxProbe", null, [], true, {"Class": "fxProbe"}]})", 1, false},
      {"properties of the wrong type", R"({"Items": [{"Class": "fxProbe", "Properties": [1, 2],
           "PropertiesDynamic": "x"}]})", 1, false},
      {"values of the wrong type", R"({"Items": [{"Class": "fxProbe", "Properties": {"Start": "soon",
           "End": {"f": 1}, "Name": [], "FadeIn": "1", "_apAttribDrivers": {"a": 1}}}]})", 1, false},
      {"drivers of the wrong type", R"({"Items": [{"Class": "fxProbe", "Properties": {"_apAttribDrivers":
           [{"_eType": 1, "_attribName": "FadeIn", "_aKeys": "none", "_fMin": "low", "_eInterpolation": []},
            {"_eType": [1], "_attribName": "FadeIn"}, {"_eType": 2.5, "_attribName": {}}]}}]})", 1, false},
      {"nesting past the reader's limit", std::string(100000, '['), 0, true},
      // Nested past the limit any recursive reader can take on a thread's
      // stack, though within JsonCpp's own: refused before the parse.
      {"nesting past the limit in a value",
       R"({"Items": [{"Class": "fxProbe", "Properties": {"Name": )" + std::string(300, '[') + std::string(300, ']') +
           "}}]}",
       0, true},
      {"nesting within the limit", R"({"Items": [{"Class": "fxProbe", "Properties": {"Name": )" +
                                       std::string(200, '[') + std::string(200, ']') + "}}]}",
       1, false},
  };
  // One pack for all: the data pack is mounted once per process.
  PackFiles files;
  for (size_t i = 0; i < std::size(cases); ++i) files["Data/seq/bad" + std::to_string(i) + ".seq"] = cases[i].text;
  Pack(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "seq/bad" + std::to_string(i) + ".seq";
    // Each case gets a fresh sequence, so item counts do not carry over from case to case.
    rvSequence sequence(1);
    LogCapture log;
    EXPECT_TRUE(sequence.LoadSequence(path, true)) << c.name;
    EXPECT_EQ(sequence.m_items.size(), c.items) << c.name;
    // A syntax error is reported as a line containing "[Sequence] ", the path and ": JSON error".
    EXPECT_EQ(log.Contains("[Sequence] " + path + ": JSON error"), c.logsError) << c.name << "\n" << log.Text();
    // Whatever was read plays to its end.
    sequence.m_playing = true;
    for (fxBase* fx : sequence.m_items) fx->SetState(StatePrepared);
    // 700 steps of 0.1 s cover 70 s of sequence time; playback must have stopped by then.
    for (int frame = 0; frame < 700 && sequence.m_playing; ++frame) sequence.Update(0.1f);
    EXPECT_FALSE(sequence.m_playing) << c.name;
    sequence.Clear();
  }
}

// The main sequence is read whole or not at all: a file that is missing or
// does not parse loads nothing, leaves the sequence as it was, logs nothing
// (the caller writes the one line) and says what went wrong.
TEST_F(SequenceFile, AWholeLoadRefusesWhatTheLenientLoadWouldPlay) {
  struct Case {
    const char* path;
    bool packed;
    std::string text;
    bool loads;
    // Only the start of the message is given; the full text may go on past it.
    std::string problem;  // its start
    size_t items;
  };
  const Case cases[] = {
      {"seq/missing.seq", false, "", false, "not found in the data pack", 2},
      {"seq/empty.seq", true, "", false, "JSON error: * Line 1, Column 1 Syntax error: value, object or array expected.", 2},
      {"seq/text.seq", true, "not json at all", false, "JSON error: * Line 1, Column 1 Syntax error", 2},
      {"seq/cut.seq", true, std::string(kTwoItems).substr(0, 40), false, "JSON error: * Line ", 2},
      {"seq/deep.seq", true, std::string(100000, '['), false, "JSON error: nested deeper than 256 levels", 2},
      {"seq/none.seq", true, "{ \"Items\" : [] }", true, "", 0},
      {"seq/array.seq", true, "[1, 2, 3]", true, "", 0},
      {"seq/one.seq", true, R"({"Items": [{"Class": "fxProbe", "Properties": {"Name": "c", "End": 30}}]})", true, "", 1},
  };
  PackFiles files = {{"Data/seq/a.seq", kTwoItems}};
  for (const Case& c : cases)
    if (c.packed) files[std::string("Data/") + c.path] = c.text;
  Pack(files);
  for (const Case& c : cases) {
    rvSequence sequence(0);
    // Each case starts from a loaded a.seq (2 items, path seq/a.seq), so "left as it was" can be
    // checked.
    ASSERT_TRUE(sequence.LoadSequence("seq/a.seq", false));
    LogCapture log;
    // On success the out-string must still read "untouched", which shows it is written only on
    // failure.
    std::string problem = "untouched";
    EXPECT_EQ(sequence.LoadWholeSequence(c.path, false, problem), c.loads) << c.path;
    if (c.loads) {
      EXPECT_EQ(problem, "untouched") << c.path;
      EXPECT_EQ(sequence.m_path, c.path);
    } else {
      // rfind with a start of 0 tests whether the message begins with the expected text.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.path << ": " << problem;
      EXPECT_EQ(sequence.m_path, "seq/a.seq") << c.path;
    }
    // A successful whole load replaces the two items. An array root is no syntax error, so it
    // loads and leaves 0 items.
    EXPECT_EQ(sequence.m_items.size(), c.items) << c.path;
    // LoadWholeSequence stays silent even when it fails.
    EXPECT_EQ(log.Text(), "") << c.path;
    sequence.Clear();
  }
}
