// The effect life cycle: one step at a time through the four states, the
// local clock with time scale and seeks, fades, drivers applied on start and
// on every move of the clock, shapes evaluated at another time, kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "sequence/fxBase.h"
#include "effects/sequencing/fxDemoGlobalParams.h"
#include "render/ShapeNode.h"
#include "sequence/Driver.h"
#include "sequence/DriverKeyFrame.h"
#include "support/ProbeEffect.h"

namespace {

// Registers the probe class before each creation and casts the result of Create to fxProbe; the
// name set here is the one that ProbeCalls filters the journal by, "p" unless given.
std::unique_ptr<fxProbe> MakeProbe(const std::string& name = "p") {
  RegisterProbeClass();
  std::unique_ptr<fxProbe> probe(static_cast<fxProbe*>(fxProbe::Create(fxProbe::GetClassDesc())));
  probe->m_name = name;
  return probe;
}

// A key-frame driver holding one key: it yields that value at every time.
KeyFrameDriver* AddConstantDriver(fxBase* fx, const char* attribute, float value) {
  AttributeDesc* desc = fx->m_classDesc->FindAttribute(attribute);
  EXPECT_NE(desc, nullptr) << attribute;
  // The attribute's descriptor picks the member that the driver writes; the driver joins
  // m_drivers, which SetState(StateRunning) and ExternalUpdate read when they apply drivers.
  auto* driver = static_cast<KeyFrameDriver*>(CreateDriver(fx, DriverKeyFrame, desc));
  driver->SetKey(0.0f, value);
  fx->m_drivers.push_back(driver);
  return driver;
}

// A linear key-frame driver from (0 s, 0) to (10 s, 10): value = local time.
void AddClockDriver(fxBase* fx, const char* attribute) {
  KeyFrameDriver* driver = AddConstantDriver(fx, attribute, 0.0f);
  // Linear interpolation between the keys (0, 0) and (10, 10), so at local time 3.5 the driver
  // yields 3.5; the shapes test relies on that value.
  driver->_eInterpolation = InterpLinear;
  driver->SetKey(10.0f, 10.0f);
}

}  // namespace

// An effect-shaped class whose constructor sets one member and leaves the
// rest alone, as effects do with state they fill in later.
struct PartlyConstructed {
  // Only desc is set; counts, weights and handle read zero only if CreateZeroFilled clears the
  // storage.
  explicit PartlyConstructed(ClassDesc* desc) : desc(desc) {}
  ClassDesc* desc;
  int counts[16];
  float weights[16];
  void* handle;
};

// The create function's fill must survive the compiler: it is seen whole
// here, where GCC would drop it as a store before the object's life began.
// The storage is dirtied first and freed, so that the allocator hands the
// same block back (a sanitized build fills new blocks itself).
TEST(FxLifeCycle, CreateLeavesWhatTheConstructorSkipsZero) {
  // Eight rounds give the allocator several chances to hand back the dirtied block, so a create
  // that skips the fill shows up as nonzero members.
  for (int round = 0; round < 8; ++round) {
    void* dirty = ::operator new(sizeof(PartlyConstructed));
    std::memset(dirty, 0xA5, sizeof(PartlyConstructed));
    ::operator delete(dirty);
    // CreateZeroFilled is given a null class descriptor; the test reads only the members that the
    // constructor does not set.
    std::unique_ptr<PartlyConstructed> made(CreateZeroFilled<PartlyConstructed>(nullptr));
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(made->counts[i], 0) << i;
      EXPECT_EQ(made->weights[i], 0.0f) << i;
    }
    EXPECT_EQ(made->handle, nullptr);
  }
}

TEST(FxLifeCycle, ConstructionGivesTheBaseDefaults) {
  auto probe = MakeProbe();
  EXPECT_EQ(probe->m_state, StateNone);
  EXPECT_EQ(probe->m_start, 0);
  // 600 frames at 60 frames per second give the 10 s that GetDuration returns below.
  EXPECT_EQ(probe->m_end, 600);
  EXPECT_EQ(probe->m_fadeIn, 1.0f);
  EXPECT_EQ(probe->m_fadeOut, 1.0f);
  EXPECT_EQ(probe->m_timeScale, 1.0f);
  EXPECT_LT(probe->m_seekTime, 0.0f);
  EXPECT_TRUE(probe->m_enabled);
  EXPECT_FALSE(probe->m_reInit);
  EXPECT_EQ(probe->m_owner, nullptr);
  EXPECT_EQ(probe->m_shapeRoot, nullptr);
  EXPECT_FLOAT_EQ(probe->GetDuration(), 10.0f);

  // A plain fxBase takes its class name as its default name.
  std::unique_ptr<fxBase> plain(fxBase::Create(fxBase::GetClassDesc()));
  EXPECT_EQ(plain->m_name, "fxBase");
}

// Each upward step passes through the next state in turn; each downward step does the same in
// reverse. The number after @ is m_state as the call saw it: Init and Prepare see the state being
// left, Start already sees Running, and Stop, Unprepare and Kill see the state being left.
TEST(FxLifeCycle, SetStateWalksOneStepAtATime) {
  struct Case {
    int from, to;
    const char* calls;  // with the state each call saw
  };
  const Case cases[] = {
      {0, 0, ""},
      {0, 1, "Init@0"},
      {0, 2, "Init@0 Prepare@1"},
      {0, 3, "Init@0 Prepare@1 Start@3"},
      {1, 3, "Prepare@1 Start@3"},
      {2, 3, "Start@3"},
      {3, 3, ""},
      {3, 2, "Stop@3"},
      {3, 1, "Stop@3 Unprepare@2"},
      {3, 0, "Stop@3 Unprepare@2 Kill@1"},
      {2, 0, "Unprepare@2 Kill@1"},
      {1, 0, "Kill@1"},
      {2, 1, "Unprepare@2"},
  };
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    probe->SetState(c.from);
    // Cleared after the first SetState, so only the calls of the second walk are compared.
    ProbeJournal().clear();
    EXPECT_EQ(probe->SetState(c.to), c.to);
    EXPECT_EQ(probe->m_state, c.to);
    std::string seen;
    // The first two characters of each journal entry are dropped before the calls are joined with
    // spaces.
    for (const std::string& entry : ProbeJournal()) seen += (seen.empty() ? "" : " ") + entry.substr(2);
    EXPECT_EQ(seen, c.calls) << c.from << " -> " << c.to;
  }
}

TEST(FxLifeCycle, TargetsOutsideTheStatesStopAtTheNearestOne) {
  auto probe = MakeProbe();
  // Out-of-range targets are clamped: 7 ends at Running and -4 ends at None, with no error.
  EXPECT_EQ(probe->SetState(7), StateRunning);
  EXPECT_EQ(probe->SetState(-4), StateNone);
}

TEST(FxLifeCycle, StartRunningResetsTheClocksAndAppliesDriversAtZero) {
  auto probe = MakeProbe();
  AddClockDriver(probe.get(), "Probe/Value");
  probe->SetState(StatePrepared);
  probe->m_localTime = 3.0f;
  probe->m_prevLocalTime = 2.5f;
  probe->m_appliedDelta = 0.5f;
  probe->m_sequenceDelta = 0.25f;
  probe->m_seekTime = 1.0f;
  probe->m_value = 42.0f;

  // Entering Running zeroes the clock and both deltas, then applies the drivers at local time 0,
  // which is why the clock driver overwrites 42 with 0.
  probe->SetState(StateRunning);
  EXPECT_EQ(probe->m_localTime, 0.0f);
  EXPECT_EQ(probe->m_appliedDelta, 0.0f);
  EXPECT_EQ(probe->m_sequenceDelta, 0.0f);
  EXPECT_EQ(probe->m_value, 0.0f);  // the driver at local time 0
  // Left as they were: a seek set before the start applies on the next frame.
  EXPECT_EQ(probe->m_prevLocalTime, 2.5f);
  EXPECT_EQ(probe->m_seekTime, 1.0f);
}

// The fade-in ramp is localTime / fadeIn and the fade-out ramp is (duration - localTime) /
// fadeOut. With 0.5 and 0.5, t = 0.25 gives 0.5 and t = 0.75 gives 0.25 / 0.5 = 0.5. Zero-length
// fades give 1 throughout.
TEST(FxLifeCycle, FadeFactorFollowsBothRamps) {
  struct Case {
    float fadeIn, fadeOut, localTime, expected;
  };
  // Window 60..120: one second.
  const Case cases[] = {
      {0.5f, 0.5f, 0.0f, 0.0f},   {0.5f, 0.5f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f, 1.0f},
      {0.5f, 0.5f, 0.75f, 0.5f},  {0.5f, 0.5f, 1.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 1.0f},
      {0.0f, 0.0f, 1.0f, 1.0f},   {1.0f, 1.0f, 0.75f, 0.75f},  // overlap: the fade-in wins
      {-1.0f, -1.0f, 0.0f, 1.0f}, {-1.0f, -1.0f, 1.0f, 1.0f},  // negative fades never trigger
  };
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    probe->m_start = 60;
    probe->m_end = 120;
    probe->m_fadeIn = c.fadeIn;
    probe->m_fadeOut = c.fadeOut;
    probe->m_localTime = c.localTime;
    EXPECT_FLOAT_EQ(probe->GetFadeFactor(), c.expected)
        << "in " << c.fadeIn << " out " << c.fadeOut << " t " << c.localTime;
  }
}

TEST(FxLifeCycle, ExternalUpdateScalesTheStepAndClampsTheClock) {
  struct Case {
    float timeScale, localTime, sequenceDelta, expectedLocal, expectedApplied;
  };
  // Duration 2 s (frames 0..120).
  const Case cases[] = {
      {1.0f, 0.5f, 0.25f, 0.75f, 0.25f},  {2.0f, 0.5f, 0.25f, 1.0f, 0.5f},   {0.5f, 0.5f, 0.25f, 0.625f, 0.125f},
      {1.0f, 1.9f, 0.5f, 2.0f, 0.5f},     {1.0f, 0.2f, -0.5f, 0.0f, -0.5f},  {0.0f, 0.5f, 0.25f, 0.5f, 0.0f},
      {-1.0f, 0.5f, 0.25f, 0.25f, -0.25f},
  };
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    probe->m_end = 120;
    probe->SetState(StateRunning);
    probe->m_timeScale = c.timeScale;
    probe->m_localTime = c.localTime;
    probe->m_sequenceDelta = c.sequenceDelta;
    probe->ExternalUpdate();
    EXPECT_FLOAT_EQ(probe->m_localTime, c.expectedLocal) << "scale " << c.timeScale;
    EXPECT_FLOAT_EQ(probe->m_appliedDelta, c.expectedApplied) << "scale " << c.timeScale;
    // prevLocalTime records the clock as it stood before this step.
    EXPECT_EQ(probe->m_prevLocalTime, c.localTime);
    EXPECT_EQ(probe->m_updates, 1);
    EXPECT_EQ(ProbeCalls("p").find("Seek"), std::string::npos);
  }
}

// Only the window is checked here, since no particular clock value is expected from a NaN scale.
TEST(FxLifeCycle, ANaNTimeScaleKeepsTheClockInsideTheWindow) {
  auto probe = MakeProbe();
  probe->SetState(StateRunning);
  probe->m_localTime = 1.0f;
  probe->m_timeScale = std::numeric_limits<float>::quiet_NaN();
  probe->m_sequenceDelta = 0.25f;
  probe->ExternalUpdate();
  EXPECT_GE(probe->m_localTime, 0.0f);
  EXPECT_LE(probe->m_localTime, probe->GetDuration());
}

// A seek jumps straight to m_seekTime whatever the scale of 3. The delta is seek - localTime,
// unclamped, and it also replaces sequenceDelta. Seeking to 5 from 0.5 in a 2 s window leaves the
// clock at 2 with a delta of 4.5. Seek gets (delta, clamped clock, raw seek) and runs before
// Update, and m_seekTime is reset to a negative value afterwards.
TEST(FxLifeCycle, SeekIgnoresTheTimeScaleAndClampsTheClock) {
  struct Case {
    float localTime, seek, expectedLocal;
  };
  const Case cases[] = {{0.5f, 5.0f, 2.0f}, {1.5f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    probe->m_end = 120;  // 2 s
    probe->SetState(StateRunning);
    probe->m_timeScale = 3.0f;
    probe->m_localTime = c.localTime;
    probe->m_sequenceDelta = 0.125f;
    probe->m_seekTime = c.seek;
    ProbeJournal().clear();
    probe->ExternalUpdate();
    const float delta = c.seek - c.localTime;  // unclamped
    EXPECT_FLOAT_EQ(probe->m_localTime, c.expectedLocal);
    EXPECT_FLOAT_EQ(probe->m_appliedDelta, delta);
    EXPECT_FLOAT_EQ(probe->m_sequenceDelta, delta);
    EXPECT_FLOAT_EQ(probe->m_seekArgs[0], delta);
    EXPECT_FLOAT_EQ(probe->m_seekArgs[1], c.expectedLocal);
    EXPECT_FLOAT_EQ(probe->m_seekArgs[2], c.seek);
    EXPECT_LT(probe->m_seekTime, 0.0f);
    EXPECT_EQ(ProbeCalls("p"), "Seek Update");
  }
}

// Drivers run when sequenceDelta is nonzero or a seek is pending, whatever the scaled step. With a
// zero delta and no seek, m_value keeps its -7.
TEST(FxLifeCycle, DriversRunWhenTheClockMovesOrASeekHappens) {
  struct Case {
    float timeScale, sequenceDelta, seek;
    bool applied;
  };
  const Case cases[] = {
      {1.0f, 0.5f, -1.0f, true},
      {0.0f, 0.5f, -1.0f, true},  // the clock stands, the drivers still run
      {1.0f, 0.0f, -1.0f, false},
      {1.0f, 0.0f, 0.5f, true},
  };
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    AddClockDriver(probe.get(), "Probe/Value");
    probe->SetState(StateRunning);
    probe->m_localTime = 1.0f;
    probe->m_timeScale = c.timeScale;
    probe->m_sequenceDelta = c.sequenceDelta;
    probe->m_seekTime = c.seek;
    probe->m_value = -7.0f;
    probe->ExternalUpdate();
    if (c.applied) {
      EXPECT_FLOAT_EQ(probe->m_value, probe->m_localTime) << c.timeScale << " " << c.sequenceDelta << " " << c.seek;
    } else {
      EXPECT_EQ(probe->m_value, -7.0f);
    }
  }
}

TEST(FxLifeCycle, DriverValuesAreWrittenByTheAttributeType) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* attribute;
    float value;
    double expected;  // read back by type
  };
  const Case cases[] = {
      {"Probe/Count", 2.5f, 3},   {"Probe/Count", -2.5f, -3}, {"Probe/Mode", 1.4f, 1}, {"Start", 59.5f, 60},
      {"Probe/Flag", 0.5f, 0},    {"Probe/Flag", 0.6f, 1},    {"Probe/Flag", -0.6f, 1}, {"Probe/Value", 0.25f, 0.25},
      {"Probe/Value", inf, 9.0},  // no value: unchanged
  };
  for (const Case& c : cases) {
    auto probe = MakeProbe();
    probe->m_count = 9;
    probe->m_value = 9.0f;
    probe->m_mode = 9;
    AddConstantDriver(probe.get(), c.attribute, c.value);
    probe->SetState(StateRunning);
    const std::string name = c.attribute;
    double got = 0;
    if (name == "Probe/Count") got = probe->m_count;
    if (name == "Probe/Mode") got = probe->m_mode;
    if (name == "Start") got = probe->m_start;
    if (name == "Probe/Flag") got = probe->m_flag ? 1 : 0;
    if (name == "Probe/Value") got = probe->m_value;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.attribute << " <- " << c.value;
  }

  // Unlike infinity, a NaN key is written through to the float.
  auto probe = MakeProbe();
  AddConstantDriver(probe.get(), "Probe/Value", std::numeric_limits<float>::quiet_NaN());
  probe->SetState(StateRunning);
  EXPECT_TRUE(std::isnan(probe->m_value));  // NaN is a value like any other
}

TEST(FxLifeCycle, ReInitWalksDownToNoneAndBackBeforeTheFrame) {
  auto probe = MakeProbe();
  probe->SetState(StateRunning);
  ProbeJournal().clear();
  // OnReInit only raises m_reInit; the walk down to None and back up to Running happens at the
  // start of the next ExternalUpdate, before Update, and the flag is then cleared.
  fxBase::OnReInit(probe.get());
  EXPECT_TRUE(probe->m_reInit);
  probe->m_sequenceDelta = 0.1f;
  probe->ExternalUpdate();
  EXPECT_EQ(ProbeCalls("p"), "Stop Unprepare Kill Init Prepare Start Update");
  EXPECT_FALSE(probe->m_reInit);
  EXPECT_EQ(probe->m_state, StateRunning);
}

// The probe records g_pCurrentFx inside its Update; once ExternalUpdate returns, the global is
// back to null.
TEST(FxLifeCycle, CurrentEffectIsPublishedOnlyDuringUpdate) {
  auto outer = MakeProbe("o");
  outer->SetState(StateRunning);
  outer->ExternalUpdate();
  EXPECT_EQ(outer->m_currentDuringUpdate, outer.get());
  EXPECT_EQ(g_pCurrentFx, nullptr);
}

TEST(FxLifeCycle, CreateKeySnapsToTheFrameAndReplacesAKeyThere) {
  auto probe = MakeProbe();
  KeyFrameDriver* driver = AddConstantDriver(probe.get(), "Probe/Value", 0.0f);
  driver->_aKeys.clear();
  // A driver of another kind is left alone.
  NoneDriver* sine = CreateDriver(probe.get(), DriverSinus, probe->m_classDesc->FindAttribute("FadeIn"));
  probe->m_drivers.push_back(sine);

  // 1.2345 s is 74.07 frames, which snaps to frame 74, so the key lands at 74/60 s.
  probe->m_localTime = 1.2345f;
  probe->m_value = 3.0f;
  probe->m_onCreateKey(probe.get());
  ASSERT_EQ(driver->_aKeys.size(), 1u);
  EXPECT_EQ(driver->_aKeys[0].time, 74.0f / 60.0f);
  EXPECT_EQ(driver->_aKeys[0].value, 3.0f);

  // 1.24 s is 74.4 frames, which also snaps to 74, so the existing key's value is replaced rather
  // than a second key added.
  probe->m_localTime = 1.24f;  // same frame
  probe->m_value = 5.0f;
  // m_onCreateKey, fxBase::OnCreateKey and CreateKeys all reach the same key creation, and this
  // test exercises each of them.
  fxBase::OnCreateKey(probe.get());
  ASSERT_EQ(driver->_aKeys.size(), 1u);
  EXPECT_EQ(driver->_aKeys[0].value, 5.0f);

  probe->m_localTime = 0.5f;
  // The key at 0.5 s is inserted ahead of the one at 74/60 s, so the key list stays in time order.
  probe->CreateKeys();
  ASSERT_EQ(driver->_aKeys.size(), 2u);
  EXPECT_EQ(driver->_aKeys[0].time, 0.5f);  // kept sorted
}

TEST(FxLifeCycle, ClearDriversButtonEmptiesTheList) {
  auto probe = MakeProbe();
  AddConstantDriver(probe.get(), "Probe/Value", 1.0f);
  AddConstantDriver(probe.get(), "FadeIn", 1.0f);
  // The clear-drivers callback removes both drivers, whatever their attributes.
  probe->m_onClearDrivers(probe.get());
  EXPECT_TRUE(probe->m_drivers.empty());
}

TEST(FxLifeCycle, ShapesAtAnotherTimeApplyTheDriversThereAndKeepTheClock) {
  auto probe = MakeProbe();
  // With no shape root, GetShapesAtTime returns null before anything else happens.
  EXPECT_EQ(probe->GetShapesAtTime(1.0f), nullptr);

  ShapeNode root;
  probe->m_shapeRoot = &root;
  AddClockDriver(probe.get(), "Probe/Value");
  probe->m_localTime = 2.0f;
  probe->m_value = -1.0f;

  struct Case {
    float t;
    float expectedValue;  // -1: drivers not applied
  };
  // Negative and NaN times and a time equal to the current clock (2.0) skip the drivers; 3.5
  // applies them there. Every call leaves m_localTime at 2.0.
  const Case cases[] = {{-1.0f, -1.0f}, {std::numeric_limits<float>::quiet_NaN(), -1.0f}, {2.0f, -1.0f}, {3.5f, 3.5f}};
  for (const Case& c : cases) {
    probe->m_value = -1.0f;
    EXPECT_EQ(probe->GetShapesAtTime(c.t), &root);
    EXPECT_FLOAT_EQ(probe->m_value, c.expectedValue) << c.t;
    EXPECT_EQ(probe->m_localTime, 2.0f);
  }
  // Cleared so that the probe, destroyed after root, holds no pointer to it.
  probe->m_shapeRoot = nullptr;
}

TEST(FxLifeCycle, IsKindOfWalksTheParentChain) {
  auto probe = MakeProbe();
  std::unique_ptr<fxBase> base(fxBase::Create(fxBase::GetClassDesc()));
  std::unique_ptr<fxBase> params(fxDemoGlobalParams::Create(fxDemoGlobalParams::GetClassDesc()));
  struct Case {
    const fxBase* fx;
    const char* name;
    bool expected;
  };
  // Class names match case-sensitively, and a class is a kind of each of its ancestors but not of
  // a sibling.
  const Case cases[] = {
      {probe.get(), "fxProbe", true},          {probe.get(), "fxBase", true},
      {probe.get(), "fxbase", false},          {probe.get(), "fxDemoGlobalParams", false},
      {base.get(), "fxBase", true},            {base.get(), "fxProbe", false},
      {params.get(), "fxDemoGlobalParams", true}, {params.get(), "fxBase", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fx->IsKindOf(c.name), c.expected) << c.fx->m_name << " " << c.name;
}

TEST(FxLifeCycle, SnapToFrameRoundsToTheNearestFrame) {
  struct Case {
    float t, expected;
  };
  // Times are rounded to the nearest 1/60 s: 1.2583 s is 75.5 frames, which gives 75 and so 1.25
  // s, and -0.02 s is -1.2 frames, which gives -1 frame.
  const Case cases[] = {{0.0f, 0.0f}, {1.2345f, 74.0f / 60.0f}, {1.2583f, 1.25f}, {-0.02f, -1.0f / 60.0f}, {2.0f, 2.0f}};
  for (const Case& c : cases) EXPECT_EQ(SnapToFrame(c.t), c.expected) << c.t;
}

TEST(FxLifeCycle, TheWidestWindowStillHasAPositiveDuration) {
  auto probe = MakeProbe();
  probe->m_start = std::numeric_limits<int>::min();
  probe->m_end = std::numeric_limits<int>::max();
  // The span from INT_MIN to INT_MAX is 4294967295 frames, beyond int range, yet the duration
  // comes out as that span over 60.
  EXPECT_FLOAT_EQ(probe->GetDuration(), 4294967295.0f / 60.0f);
  EXPECT_FLOAT_EQ(SnapToFrame(probe->GetDuration()), 4294967295.0f / 60.0f);
}
