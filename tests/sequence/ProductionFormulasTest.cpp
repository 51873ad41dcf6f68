// The sample production's formulas: every expression driver of every
// sequence file under demo/Data/seq, loaded from a pack of demo/Data as the
// player loads its production, compiles, and every one the file holds was
// made (a driver on an attribute the effect does not have is dropped).
// The player stays silent on a formula that does not compile (its value is
// NaN), so this is where a broken formula is named, with its item and
// attribute, rather than in a picture's colour minutes later.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sequence/DriverExpression.h"
#include "sequence/fxBase.h"
#include "sequence/rvSequence.h"
#include "support/DefaultTargetFixture.h"
#include "support/JsonText.h"
#include "support/SequenceText.h"
#include "support/TestPack.h"

namespace fs = std::filesystem;

namespace {

// The expression drivers' entries of a sequence item as the file holds them.
std::vector<Json::Value> ExpressionEntries(const Json::Value& item) {
  std::vector<Json::Value> entries;
  for (const Json::Value& entry : item["Properties"]["_apAttribDrivers"])
    if (entry["_eType"].asInt() == DriverExpression) entries.push_back(entry);
  return entries;
}

// What is wrong with the formulas of the sequence loaded from `file` (its
// text `text`), one line each, naming the file, the item, the attribute and
// the formula; empty when nothing is.
std::vector<std::string> FormulaFaults(const rvSequence& sequence, const std::string& file, const std::string& text) {
  std::vector<std::string> faults;
  const Json::Value root = ParseJson(text);  // kept: the loop walks inside it
  for (const Json::Value& item : root["Items"]) {
    const std::vector<Json::Value> entries = ExpressionEntries(item);
    if (entries.empty()) continue;
    const std::string name = item["Properties"]["Name"].asString();
    const std::string where = file + ": item \"" + name + "\"";
    const fxBase* fx = sequence.FindItem(name);
    if (!fx) {
      faults.push_back(where + " was not made");
      continue;
    }
    size_t made = 0;
    for (NoneDriver* driver : fx->m_drivers) {
      if (driver->GetType() != DriverExpression) continue;
      ++made;
      auto* expression = static_cast<ExpressionDriver*>(driver);
      std::string error;
      if (!expression->Compiles(error))
        faults.push_back(where + ", attribute \"" + expression->_attribName + "\": the formula \"" +
                         expression->_sExpression + "\" does not compile: " + error);
    }
    if (made != entries.size())
      faults.push_back(where + ": " + std::to_string(entries.size()) + " expression drivers in the file, " +
                       std::to_string(made) + " made (is \"_attribName\" an attribute of the effect?)");
  }
  return faults;
}

// The faults of each file, as one text for a failure message.
std::string Lines(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

class ProductionFormulas : public DefaultTargetTest {
 protected:
  ProductionFormulas() : DefaultTargetTest(64, 64) {}
  // The faults of the sample production are checked last, once the
  // fixture has released what the player loaded and said so.
  void TearDown() override {
    DefaultTargetTest::TearDown();
    EXPECT_EQ(m_faults, "");
  }
  void Pack(const PackFiles& files) {
    ASSERT_TRUE(BuildPack(m_dir, files));
    EnterDir(m_dir);
  }
  // The faults of the file at `path` inside Data, loaded as the player
  // loads its main sequence.
  std::vector<std::string> Faults(const std::string& path, const std::string& text) {
    rvSequence sequence(0);
    EXPECT_TRUE(sequence.LoadSequence(path, true)) << path;
    std::vector<std::string> faults = FormulaFaults(sequence, path, text);
    sequence.Clear();
    return faults;
  }
  TempDir m_dir;
  std::string m_faults;  // of the sample production, one line each
};

// An item whose attribute `attribute` is driven by `formula`: of the plain
// effect class, whose "TimeScale" is a float like any parameter.
std::string Driven(const std::string& attribute, const std::string& formula) {
  return SeqFile({SeqItem("fxBase", "plain", 0, 600,
                          "\"_apAttribDrivers\": [{\"_eType\": 5, \"_attribName\": \"" + attribute +
                              "\", \"_sExpression\": \"" + formula +
                              "\", \"nVarCount\": 1, \"Vars\": [{\"name\": \"amp\", \"value\": 1.0}]}]")});
}

}  // namespace

// The pack holds the files of demo/Data alone, not the assets the build
// makes from tools/: the player names each one a sequence asks for as it
// loads, lines that read like a broken pack unless said to be expected,
// and the faults come last (TearDown), below them, where a reader of a
// failed run looks.
TEST_F(ProductionFormulas, EveryExpressionDriverOfTheSampleProductionCompiles) {
  const fs::path data = fs::path(VELMORA_SOURCE_DIR) / "demo" / "Data";
  PackFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(data))
    if (entry.is_regular_file())
      files["Data/" + fs::relative(entry.path(), data).generic_string()] = ReadTextFile(entry.path().string());
  std::printf(
      "ProductionFormulas: the sequences load from a pack of demo/Data alone, without the generated images, fonts, "
      "models and sound: the player's lines about those, \"[Texture] cannot load image ... not in the data pack\" "
      "among them, are expected here. A formula that does not compile is named last.\n");
  std::fflush(stdout);
  Pack(files);
  size_t formulas = 0;
  for (const auto& [name, text] : files) {
    if (fs::path(name).extension() != ".seq") continue;
    m_faults += Lines(Faults(fs::relative(name, "Data").generic_string(), text));
    const Json::Value root = ParseJson(text);
    for (const Json::Value& item : root["Items"]) formulas += ExpressionEntries(item).size();
  }
  EXPECT_GE(formulas, 1u) << "no formula found under " << data;
}

// The check itself: a formula that does not compile and a driver on an
// attribute the effect lacks are named; a good formula is not.
TEST_F(ProductionFormulas, ABrokenFormulaOrAMissingAttributeIsNamed) {
  struct Case {
    const char* file;
    const char* attribute;
    const char* formula;
    const char* fault;  // the start of the one fault; empty: none
  };
  const Case cases[] = {
      {"seq/good.seq", "TimeScale", "amp*exp(-frac(x))", ""},
      {"seq/broken.seq", "TimeScale", "2*amp+(",
       "seq/broken.seq: item \"plain\", attribute \"TimeScale\": the formula \"2*amp+(\" does not compile: "},
      {"seq/misnamed.seq", "TimeScal", "amp*x",
       "seq/misnamed.seq: item \"plain\": 1 expression drivers in the file, 0 made"},
  };
  // One pack for all: the pack is mounted once a process.
  PackFiles files;
  for (const Case& c : cases) files[std::string("Data/") + c.file] = Driven(c.attribute, c.formula);
  Pack(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> faults = Faults(c.file, files[std::string("Data/") + c.file]);
    if (*c.fault == '\0') {
      EXPECT_EQ(Lines(faults), "");
      continue;
    }
    ASSERT_EQ(faults.size(), 1u) << Lines(faults);
    EXPECT_EQ(faults[0].substr(0, std::string(c.fault).size()), c.fault);
  }
}
