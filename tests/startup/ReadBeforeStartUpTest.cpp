// A process that reads the class registry before start-up, as a tool whose
// main forgot ConnectEngineLayers would: the read is logged once and
// reported to the check the process set, the list it gets is empty, and a
// start-up made afterwards fills that same list whole (nothing froze
// empty). This file has its own main, without the tests' start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/Application.h"
#include "core/ClassDesc.h"
#include "sequence/ClassRegistry.h"
#include "support/LogCapture.h"

namespace {

std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

void Record(const char* message) { Reports().push_back(message); }

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(RegistryBeforeStartUp, AReadIsLoggedAndCheckedAndStartUpStillFillsTheList) {
  ASSERT_FALSE(ClassRegistryInstalled());
  LogCapture log;
  const ClassRegistry& early = GetClassRegistry();
  EXPECT_TRUE(early.empty());
  GetClassRegistry();
  EXPECT_EQ(Count(log.Text(), "[Registry] read before start-up"), 1u) << "one line, not one a read:\n" << log.Text();

  // A check set later hears of the reads already made, then of every one.
  SetClassRegistryCheck(&Record);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("read before start-up"), std::string::npos) << Reports()[0];
  GetClassRegistry();
  EXPECT_EQ(Reports().size(), 2u);

  ConnectEngineLayers();
  EXPECT_TRUE(ClassRegistryInstalled());
  EXPECT_EQ(&GetClassRegistry(), &early) << "one list for the whole run";
  ASSERT_EQ(early.size(), 33u);
  EXPECT_EQ(early[0]->m_name, "fxBase");
  EXPECT_EQ(early[32]->m_name, "fxVectorDeformWave");
  EXPECT_EQ(Reports().size(), 2u) << "reads after start-up are what start-up is for";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
