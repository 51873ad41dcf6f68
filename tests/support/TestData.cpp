// Real files of tests/data. See TestData.h.
#include "support/TestData.h"

#include <gtest/gtest.h>

#include "support/TestPack.h"

std::string TestDataPath(const std::string& relative) { return std::string(VELMORA_TESTDATA_DIR) + "/" + relative; }

std::string ReadTestData(const std::string& relative) {
  const std::string path = TestDataPath(relative);
  std::string bytes = ReadTextFile(path);
  // A missing file and an empty one read alike, as an empty string, so both are reported and the
  // test goes on.
  if (bytes.empty()) ADD_FAILURE() << "test data missing or empty: " << path;
  return bytes;
}
