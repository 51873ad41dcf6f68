// The effect class registry: engine classes in their fixed order, indices,
// appended classes, and effects made from sequence items.
#include <gtest/gtest.h>

#include <memory>

#include "core/ClassDesc.h"
#include "sequence/fxBase.h"
#include "sequence/ClassRegistry.h"
#include "sequence/rvSequence.h"
#include "support/LogCapture.h"
#include "support/ProbeEffect.h"
#include "support/JsonText.h"

namespace {

// The engine classes in registry order: start-up installs them first, at
// indices 0-29; whatever is registered later comes behind them.
const char* const kEngineOrder[] = {
    "fxBase",          "fxSequence",         "fxDemoGlobalParams", "fxMusic",          "fxMusicReference",
    "fxReference",     "fxBasicShader2d",    "fxBasicShader3d",    "fxBufferDisplay",  "fxBufferDefault",
    "fxBufferStencil", "fxBasicScene",       "fxCamera",           "fxCameraReference", "fxImage",
    "fxShaderBase",    "fxShader",           "fxAmbientParticles", "fxVectorDisplay",  "fxMorph",
    "fxText",          "fxTextStash",        "fxSVG",              "fxPostDistortion", "fxPostVHS",
    "fxParticleEmitter", "fxObjLoader",      "fxGLTFLoader",       "fxPostColorGradingAA", "fxPostColorBasic",
};

}  // namespace

// The loop runs over the whole registry and not only the engine prefix, so classes other tests
// append are also checked. Each entry's m_registryIndex must equal its position. Only the first 30
// entries are compared by name with kEngineOrder.
TEST(Registry, EngineClassesComeFirstInTheirFixedOrder) {
  const ClassRegistry& registry = GetClassRegistry();
  // Without this assertion, a registry shorter than kEngineOrder would skip the missing names and
  // still pass, because the name check only runs while i is below the registry size.
  ASSERT_GE(registry.size(), std::size(kEngineOrder));
  for (size_t i = 0; i < registry.size(); ++i) {
    EXPECT_EQ(registry[i]->m_registryIndex, static_cast<int>(i));
    if (i < std::size(kEngineOrder)) {
      EXPECT_EQ(registry[i]->m_name, kEngineOrder[i]) << "index " << i;
    }
  }
}

// Each class builds an effect from its own descriptor. The unique_ptr destroys that effect at the
// end of each iteration, so no object outlives its checks.
TEST(Registry, EveryClassCreatesAnEffectOfItsKindInStateNone) {
  for (ClassDesc* desc : GetClassRegistry()) {
    ASSERT_NE(desc->m_create, nullptr) << desc->m_name;
    std::unique_ptr<fxBase> fx(desc->m_create(desc));
    ASSERT_NE(fx, nullptr) << desc->m_name;
    EXPECT_EQ(fx->m_state, StateNone) << desc->m_name;
    EXPECT_EQ(fx->m_name, desc->m_name);
    // An effect must report itself as its own kind and as fxBase, whatever sits between them.
    EXPECT_TRUE(fx->IsKindOf(desc->m_name.c_str()));
    EXPECT_TRUE(fx->IsKindOf("fxBase"));
    // The nine base attributes are reachable from every class.
    for (const char* name : {"Create Key", "ReInit", "ClearDrivers", "Name", "TimeScale", "Start", "End", "FadeIn",
                             "FadeOut"}) {
      // The lookup goes through the created object's m_classDesc rather than desc. That checks the
      // pointer the effect actually carries, which must reach attributes declared on fxBase even
      // for derived classes.
      EXPECT_NE(fx->m_classDesc->FindAttribute(name), nullptr) << desc->m_name << " " << name;
    }
  }
}

// Only fxBase's own descriptor is read here. Entries are compared by position, so inserting or
// moving one base attribute shifts every later comparison.
TEST(Registry, TheBaseAttributesKeepTheirOrderAndTypes) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {{"Create Key", AttrButton}, {"ReInit", AttrButton}, {"ClearDrivers", AttrButton},
                        {"Name", AttrString},       {"TimeScale", AttrFloat}, {"Start", AttrFrame},
                        {"End", AttrFrame},         {"FadeIn", AttrFloat},  {"FadeOut", AttrFloat}};
  const std::vector<AttributeDesc*>& list = fxBase::GetClassDesc()->m_attributes;
  ASSERT_EQ(list.size(), std::size(cases));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->m_name, cases[i].name);
    EXPECT_EQ(list[i]->m_type, cases[i].type) << cases[i].name;
  }
  // Only the first attribute is checked for a shortcut; its tooltip is compared byte for byte,
  // newlines and "[K]" included.
  EXPECT_EQ(list[0]->m_shortcut, 'K');
  EXPECT_EQ(list[0]->m_tooltip, "Create Key at this time\nand for current values\n[K]");
  EXPECT_EQ(list[1]->m_tooltip, "ReInit : Force call kill then Init");
  EXPECT_EQ(list[2]->m_tooltip, "Clear all drivers");
}

// The size is read before registering, so for a registry of 30 entries the new class must get
// index 30 and be the last entry.
TEST(Registry, RegisteringAppendsWithTheNextIndex) {
  const size_t before = GetClassRegistry().size();
  ClassDesc* probe = RegisterProbeClass();
  EXPECT_EQ(probe->m_registryIndex, static_cast<int>(before));
  EXPECT_EQ(GetClassRegistry().back(), probe);
}

// Class lookup is exact. Case changes, a trailing space, an empty or non-string Class, a missing
// Class and non-object roots all give nullptr.
TEST(Registry, ItemsNamingNoClassCreateNothing) {
  RegisterProbeClass();
  LogCapture log;
  const char* cases[] = {
      R"({"Class": "fxprobe"})",  R"({"Class": "FXPROBE"})",  R"({"Class": "fxProbe "})", R"({"Class": ""})",
      R"({"Properties": {}})",    R"({"Class": 3})",          R"({"Class": ["fxProbe"]})", R"({"Class": null})",
      R"(["fxProbe"])",           R"("fxProbe")",             R"(7)",                     R"(null)",
  };
  for (const char* json : cases) {
    EXPECT_EQ(CreateFxFromJson(GetClassRegistry(), ParseJson(json), nullptr), nullptr) << json;
  }
  // An empty probe journal shows no probe object was ever built and thrown away; the empty log
  // shows these refusals are silent.
  EXPECT_TRUE(ProbeJournal().empty());
  EXPECT_EQ(log.Text(), "");
}

// The two items differ only in where Dyn/Gain sits, under PropertiesDynamic or inside Properties.
// Both must set m_gain.
TEST(Registry, AnItemBecomesAnEffectWithItsPropertiesAndDrivers) {
  RegisterProbeClass();
  rvSequence owner(0);
  const char* cases[] = {
      R"({"Class": "fxProbe", "Properties": {"Name": "x", "Probe/Value": 2, "_apAttribDrivers":
          [{"_eType": 2, "_attribName": "FadeIn"}]}, "PropertiesDynamic": {"Dyn/Gain": 0.5}})",
      R"({"Class": "fxProbe", "Properties": {"Name": "x", "Probe/Value": 2, "Dyn/Gain": 0.5,
          "_apAttribDrivers": [{"_eType": 2, "_attribName": "FadeIn"}]}})",
  };
  for (const char* json : cases) {
    // Creating an item neither initialises it (state stays None) nor flags it for
    // re-initialisation.
    std::unique_ptr<fxBase> fx(CreateFxFromJson(GetClassRegistry(), ParseJson(json), &owner));
    ASSERT_NE(fx, nullptr) << json;
    // The cast relies on Class naming fxProbe; the assertion above stops the test before a null
    // could be cast.
    auto* probe = static_cast<fxProbe*>(fx.get());
    EXPECT_EQ(probe->m_name, "x");
    EXPECT_EQ(probe->m_value, 2.0f);
    EXPECT_EQ(probe->m_gain, 0.5f);
    EXPECT_EQ(probe->m_drivers.size(), 1u);
    EXPECT_EQ(probe->m_state, StateNone);
    EXPECT_FALSE(probe->m_reInit);
    EXPECT_EQ(probe->m_ownerWhileLoading, &owner);  // loading hooks reach the sequence
    EXPECT_EQ(probe->m_owner, nullptr);             // until the sequence appends it
  }
}

// The registry accepts two entries with one name, and creation uses the first match.
TEST(Registry, AClassListedTwiceResolvesToTheFirst) {
  RegisterProbeClass();
  // A second description with the same name whose objects could not be made.
  static ClassDesc shadow("fxProbe", fxBase::GetClassDesc(), nullptr);
  // The shadow is static because the process-wide registry keeps its pointer after this test ends.
  // Its null create means a lookup that picked it could not return this object.
  RegisterClassDesc(GetClassRegistry(), &shadow);
  std::unique_ptr<fxBase> fx(CreateFxFromJson(GetClassRegistry(), ParseJson(R"({"Class": "fxProbe"})"), nullptr));
  ASSERT_NE(fx, nullptr);
  // Comparing against fxProbe::Create shows which of the two descriptions built the effect.
  EXPECT_EQ(fx->m_classDesc->m_create, &fxProbe::Create);
}
