// The whole effect class table as start-up installs it: the engine's
// thirty in their fixed order, then the production's three, each at its
// index; start-up and the production's hook called again add nothing.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "application/Application.h"
#include "core/ClassDesc.h"
#include "production/ProductionClasses.h"
#include "sequence/ClassRegistry.h"

namespace {

// Expected descriptor names in registry order; ExpectTheWholeTable compares the registry's size
// against this array's 33 entries, so a class added or dropped anywhere fails before any name is
// checked.
const char* const kClassTable[33] = {
    "fxBase",          "fxSequence",        "fxDemoGlobalParams", "fxMusic",           "fxMusicReference",
    "fxReference",     "fxBasicShader2d",   "fxBasicShader3d",    "fxBufferDisplay",   "fxBufferDefault",
    "fxBufferStencil", "fxBasicScene",      "fxCamera",           "fxCameraReference", "fxImage",
    "fxShaderBase",    "fxShader",          "fxAmbientParticles", "fxVectorDisplay",   "fxMorph",
    "fxText",          "fxTextStash",       "fxSVG",              "fxPostDistortion",  "fxPostVHS",
    "fxParticleEmitter", "fxObjLoader",     "fxGLTFLoader",       "fxPostColorGradingAA", "fxPostColorBasic",
    "fxPinvaleScreens", "fxObjPacman",      "fxVectorDeformWave",
};
// Index of the first production class. Indexes 0 to 29 are the engine's, so registry[30] is
// "fxPinvaleScreens".
constexpr size_t kEngineClassCount = 30;

// Checks two things at each position: the name, and the descriptor's own m_registryIndex. A class
// stored at one position but recording another index fails even when the name matches.
void ExpectTheWholeTable(const ClassRegistry& registry) {
  // ASSERT rather than EXPECT: on a size mismatch the loop would read past kClassTable, so the
  // check stops here.
  ASSERT_EQ(registry.size(), std::size(kClassTable));
  for (size_t i = 0; i < registry.size(); ++i) {
    EXPECT_EQ(registry[i]->m_name, kClassTable[i]) << "index " << i;
    EXPECT_EQ(registry[i]->m_registryIndex, int(i)) << kClassTable[i];
  }
}

}  // namespace

TEST(RegistryTable, StartUpInstallsEveryClassAtItsIndexEngineClassesFirst) {
  // The tests' main made the player's start-up.
  ASSERT_TRUE(ClassRegistryInstalled());
  const ClassRegistry& registry = GetClassRegistry();
  ExpectTheWholeTable(registry);
  // registry[30] is fxPinvaleScreens. Its parent must be fxBufferDisplay, the engine class at
  // index 8.
  EXPECT_EQ(registry[kEngineClassCount]->m_parent->m_name, "fxBufferDisplay");
}

// Takes each class's attribute count, then runs start-up and the production hook again. An
// unchanged table shows that no class was appended; unchanged counts show that no attribute list
// was extended a second time.
TEST(RegistryTable, StartUpAndTheProductionHookCalledAgainAddNothing) {
  ClassRegistry& registry = GetClassRegistry();
  std::vector<size_t> attributes;
  for (const ClassDesc* desc : registry) attributes.push_back(desc->m_attributes.size());
  ConnectEngineLayers();
  // Called on the registry start-up already filled, so every production class is already present
  // here.
  RegisterProductionClasses(registry);
  ExpectTheWholeTable(registry);
  for (size_t i = 0; i < attributes.size(); ++i)
    EXPECT_EQ(registry[i]->m_attributes.size(), attributes[i]) << kClassTable[i] << ": attributes registered twice";
}

TEST(RegistryTable, TheScreenWallRegistersItsAttributesInOrder) {
  ClassDesc* desc = nullptr;
  for (ClassDesc* d : GetClassRegistry())
    if (d->m_name == "fxPinvaleScreens") desc = d;
  ASSERT_NE(desc, nullptr);
  const std::vector<AttributeDesc*>& list = desc->m_attributes;
  // Two buttons, then 16 screen groups of 7 attributes, then 7 trailing entries: 2 + 112 + 7 =
  // 121.
  ASSERT_EQ(list.size(), 2u + 16u * 7u + 7u);
  EXPECT_EQ(list[0]->m_name, "CopyAll");
  EXPECT_EQ(list[0]->m_tooltip, "Copy first video on all 16 entries");
  EXPECT_EQ(list[1]->m_name, "DumpImg");
  EXPECT_EQ(list[1]->m_tooltip, "Dump decoded image for debug (fxPinvaleScreens.png)");
  const char* const group[7] = {"Bpg", "Screeni", "Screenf", "Detail", "Shape", "StartFrame", "Enabled"};
  const int types[7] = {AttrFile, AttrVec2, AttrVec2, AttrEnum, AttrVec2, AttrInt, AttrBool};
  for (int n = 1; n <= 16; ++n) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Pinvale%02d", n);
    for (int k = 0; k < 7; ++k) {
      // Screen n's group starts at 2 + (n - 1) * 7. For example, Pinvale03/Detail is at 2 + 14 + 3
      // = 19.
      const AttributeDesc* a = list[size_t(2 + (n - 1) * 7 + k)];
      EXPECT_EQ(a->m_name, std::string(prefix) + "/" + group[k]);
      EXPECT_EQ(a->m_group, prefix);
      EXPECT_EQ(a->m_type, types[k]) << a->m_name;
    }
  }
  const char* const rest[7] = {"_Separator_", "PinvaleShaderFx", "PinvaleShaderOffset", "_Separator_",
                               "MultiThreaded", "SystemTime", "ScaleTime"};
  // 114 = 2 + 16 * 7, the first index after the last screen group.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(list[size_t(114 + k)]->m_name, rest[k]);
  // list[2] is Pinvale01/Bpg, the first attribute of the first group.
  EXPECT_EQ(list[2]->m_fileFilter, ".bpg");
  // list[5] is Pinvale01/Detail, an enum with 8 names, so index 7 is its last name.
  EXPECT_EQ(list[5]->m_enumCount, 8);
  EXPECT_STREQ(list[5]->m_enumNames[7], "keyboard");
}
