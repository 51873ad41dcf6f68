// The entry point of every test executable: start-up first, the one the
// player makes (ConnectEngineLayers), so that the registry holds every class
// and the texture slots and the frame presentation see the engine's effects.
// A class registry read before it fails the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "application/Application.h"
#include "sequence/ClassRegistry.h"

namespace {

[[noreturn]] void RegistryReadBeforeStartUp(const char* message) {
  std::fprintf(stderr, "assertion failed: %s", message);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  SetClassRegistryCheck(&RegistryReadBeforeStartUp);
  ConnectEngineLayers();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
