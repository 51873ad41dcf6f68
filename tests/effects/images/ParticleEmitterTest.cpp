// Particle emitter: the random ranges of the C-library generator, emission
// with its carry, deaths by swap-remove, the rebound plane, restart keys,
// colour over life, the four-vertex streaks in the vector display's line
// array, repeatable runs, shape sources, the editor's emitter keys and bad
// counts, positions and sources.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/images/fxParticleEmitter.h"
#include "platform/CRand.h"
#include "render/RenderTarget.h"
#include "render/ShapeNode.h"
#include "render/VectorDisplay.h"
#include "sequence/ClassRegistry.h"
#include "sequence/DriverKeyFrame.h"
#include "sequence/rvSequence.h"
#include "support/DefaultTargetFixture.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace {

// One 60 Hz frame; Step advances by it unless given another dt.
constexpr float kFrame = 1.0f / 60.0f;

// Builds one item object by plain concatenation, so properties must already be a JSON object.
Json::Value Item(const std::string& cls, const std::string& properties) {
  return ParseJson("{\"Class\":\"" + cls + "\",\"Properties\":" + properties + "}");
}

// A particle told apart by its gravity, with everything else still.
Particle Tagged(float tag, float age, float lifetime) {
  // Value-initialised, so every field but the three set here is zero. The tag lives in gravity,
  // which also makes the particle fall at that rate, so tag 0 stays put.
  Particle p{};
  p.gravity = tag;
  p.age = age;
  p.lifetime = lifetime;
  return p;
}

class Emitter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeds the C-library generator with 1 before every test, so births draw the same numbers on
    // each run.
    platform::CSRand(1);
  }
  // An emitter of the sequence, without fades, not started.
  fxParticleEmitter* Make(const std::string& properties) {
    // Replaces the first character of properties with {"FadeIn":0, so properties must start with
    // '{'. The effect is created with m_sequence as its sequence and appended to it.
    fxBase* fx = CreateFxFromJson(GetClassRegistry(), Item("fxParticleEmitter", "{\"FadeIn\":0," + properties.substr(1)),
                                  &m_sequence);
    EXPECT_NE(fx, nullptr);
    m_sequence.AppendItem(fx);
    return static_cast<fxParticleEmitter*>(fx);
  }
  fxParticleEmitter* Started(const std::string& properties) {
    fxParticleEmitter* fx = Make(properties);
    // Running starts the emitter; the restart test shows InitialCount particles born here, lowered
    // to Particle Max.
    fx->SetState(StateRunning);
    return fx;
  }
  // One frame of dt seconds of local time.
  static void Step(fxParticleEmitter* fx, float dt = kFrame) {
    // Local time and applied delta are set by hand, so Update sees exactly dt. A dt of 0 is a
    // frame in which no time passes.
    fx->m_localTime += dt;
    fx->m_appliedDelta = dt;
    fx->Update();
  }
  static KeyFrameDriver* AddKeyDriver(fxParticleEmitter* fx, const char* attribute) {
    // Keyframe driver on the named attribute, added to the effect's own driver list. The cast
    // relies on DriverKeyFrame making a KeyFrameDriver.
    NoneDriver* driver = CreateDriver(fx, DriverKeyFrame, fx->m_classDesc->FindAttribute(attribute));
    fx->m_drivers.push_back(driver);
    return static_cast<KeyFrameDriver*>(driver);
  }

  // The sequence every emitter of a test is created in and appended to.
  rvSequence m_sequence{0};
};

}  // namespace

TEST(EmitterRandom, FourDrawsModulo255MakeTheFraction) {
  // The generator's first four values from state 1 are 41, 18467, 6334 and
  // 26500: bytes 41, 107, 214, 235 of the fraction.
  platform::CSRand(1);
  // Each draw taken modulo 255 gives one byte: 18467 mod 255 = 107, 6334 mod 255 = 214 and 26500
  // mod 255 = 235. The four bytes, first draw lowest, form a 32-bit value that 2^-32 scales into
  // [0, 1).
  const float expected = static_cast<float>(41u + 107u * 256u + 214u * 65536u + 235u * 16777216u) * 2.3283064e-10f;
  const float unit = RandomRange(0.0f, 1.0f);
  EXPECT_EQ(unit, expected);
  struct Case {
    float a, b;
  };
  // Reseeded per case so each range uses the same fraction. A reversed range such as 4..2 gives 4
  // - 2 x unit, still between its ends.
  for (const Case& c : {Case{2.0f, 4.0f}, Case{4.0f, 2.0f}, Case{-1.0f, 1.0f}}) {
    platform::CSRand(1);
    EXPECT_FLOAT_EQ(RandomRange(c.a, c.b), unit * (c.b - c.a) + c.a) << c.a << ".." << c.b;
  }
}

TEST_F(Emitter, EmissionCarriesTheFractionOfEachFrame) {
  // 250 per second at 1/60 s is 4.1667 per frame. The fraction carries over, so each frame brings
  // 4 or 5 and 60 frames bring exactly 250. Lifetimes of 5 s keep all of them alive.
  fxParticleEmitter* fx = Started(R"({"Emission":250,"LifeTime.x":5,"LifeTime.y":5})");
  size_t before = fx->m_particles.size();
  for (int frame = 0; frame < 60; ++frame) {
    Step(fx);
    const size_t born = fx->m_particles.size() - before;
    EXPECT_TRUE(born == 4 || born == 5) << "frame " << frame << ": " << born;
    before = fx->m_particles.size();
  }
  EXPECT_EQ(fx->m_particles.size(), 250u);
  EXPECT_EQ(fx->m_emittedCount, 250);
}

TEST_F(Emitter, AStillClockAgesMovesAndEmitsNothing) {
  fxParticleEmitter* fx = Started(R"({"InitialCount":20,"Emission":250})");
  Step(fx);
  // Snapshot after one ordinary frame. The zero step that follows must leave every byte of every
  // particle as it was and add none.
  const std::vector<Particle> before = fx->m_particles;
  Step(fx, 0.0f);
  ASSERT_EQ(fx->m_particles.size(), before.size());
  EXPECT_EQ(std::memcmp(fx->m_particles.data(), before.data(), before.size() * sizeof(Particle)), 0);
}

TEST_F(Emitter, ParticlesDieAtTheirLifetimeBySwapRemove) {
  fxParticleEmitter* fx = Started(R"({"Emission":0})");
  // The first and third reach their lifetime exactly in a step of 0.5.
  fx->m_particles = {Tagged(0, 0.0f, 0.5f), Tagged(1, 0.0f, 2.0f), Tagged(2, 0.25f, 0.75f), Tagged(3, 0.0f, 2.0f)};
  fx->Simulate(0.5f);
  ASSERT_EQ(fx->m_particles.size(), 2u);
  EXPECT_EQ(fx->m_particles[0].gravity, 3.0f) << "the last particle took the first slot";
  EXPECT_EQ(fx->m_particles[1].gravity, 1.0f);
  fx->m_particles = {Tagged(0, 0.0f, 0.5f)};
  // A lone dying particle leaves the list empty.
  fx->Simulate(0.5f);
  EXPECT_TRUE(fx->m_particles.empty());
}

TEST_F(Emitter, ThePlanePushesBackOrMirrorsWhatCrossesIt) {
  struct Case {
    const char* what;
    glm::vec4 plane;
    float rebound;
    float y, vy;                  // start, velocity; a step of 0.1 s
    float expectedY, expectedVy;
  };
  // A zero normal means no plane, so the particle falls freely to 0.1 - 1 = -0.9. Rebound 0 puts
  // that -0.9 back on the plane at 0 with no speed. Rebound 1 mirrors it to 0.9 and turns -10 into
  // 10. The raised plane sits at y = 1, where the 0.5 reached is put back. A particle already
  // moving out from behind keeps its +5, while its position, -0.5 after the step, is set on the
  // plane at 0.
  const Case cases[] = {
      {"no plane", {0, 0, 0, 0}, 0.0f, 0.1f, -10.0f, -0.9f, -10.0f},
      {"rebound 0 stops on the plane", {0, 2, 0, 0}, 0.0f, 0.1f, -10.0f, 0.0f, 0.0f},
      {"rebound 1 mirrors", {0, 1, 0, 0}, 1.0f, 0.1f, -10.0f, 0.9f, 10.0f},
      {"above the plane falls freely", {0, 1, 0, 0}, 1.0f, 5.0f, -10.0f, 4.0f, -10.0f},
      {"raised plane", {0, 1, 0, 1}, 0.0f, 1.5f, -10.0f, 1.0f, 0.0f},
      {"moving away is left alone", {0, 1, 0, 0}, 0.0f, -1.0f, 5.0f, 0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    fxParticleEmitter* fx = Started(R"({"Emission":0})");
    fx->m_planeRebound = c.plane;
    fx->m_accelRebound = c.rebound;
    Particle p = Tagged(0, 0.0f, 10.0f);
    p.position = {0.0f, c.y, 0.0f};
    p.velocity = {0.0f, c.vy, 0.0f};
    fx->m_particles = {p};
    Step(fx, 0.1f);
    ASSERT_EQ(fx->m_particles.size(), 1u) << c.what;
    EXPECT_NEAR(fx->m_particles[0].position.y, c.expectedY, 1e-5f) << c.what;
    EXPECT_NEAR(fx->m_particles[0].velocity.y, c.expectedVy, 1e-5f) << c.what;
  }
  // Only the xyz part is divided by its length 2; w keeps its 3.
  fxParticleEmitter* fx = Started(R"({"Emission":0,"Plane Rebound.y":2,"Plane Rebound.w":3})");
  Step(fx);
  EXPECT_EQ(fx->m_planeRebound, glm::vec4(0, 1, 0, 3)) << "the normal is made unit in place";
}

TEST_F(Emitter, ForcesFrictionAndSegmentLength) {
  fxParticleEmitter* fx = Started(R"({"Emission":0,"Accel Friction":0.75,"Segment Length":0.5})");
  Particle p = Tagged(0, 0.0f, 10.0f);
  p.position = {1.0f, 0.0f, 0.0f};  // d = +x from the emitter at the origin
  p.radial = 2.0f;
  p.tangential = 4.0f;
  fx->m_particles = {p};
  fx->Simulate(1.0f);
  const Particle& q = fx->m_particles[0];
  // v = (rad, tan, 0) x dt, then x (1 - 0.75)^1.
  EXPECT_NEAR(q.velocity.x, 0.5f, 1e-6f);
  EXPECT_NEAR(q.velocity.y, 1.0f, 1e-6f);
  EXPECT_NEAR(q.position.x, 1.5f, 1e-6f);
  // Segment length 0.5 puts the trail half a step's travel behind the particle: (1.5, 1) - 0.5 x
  // (0.5, 1) = (1.25, 0.5).
  EXPECT_NEAR(q.trail.x, 1.25f, 1e-6f) << "half the step: the newer half";
  EXPECT_NEAR(q.trail.y, 0.5f, 1e-6f);
}

TEST_F(Emitter, EachParticleFallsByItsOwnGravity) {
  // Two particles at the emitter (no radial or tangential direction there)
  // with their own gravity: v.y = g dt, then y = v.y dt.
  fxParticleEmitter* fx = Started(R"({"Emission":0})");
  // -2 x 0.5 gives v.y = -1 and y = -0.5, and -5 x 0.5 gives -2.5 and -1.25. The new velocity
  // moves the particle within the same step.
  fx->m_particles = {Tagged(-2.0f, 0.0f, 10.0f), Tagged(-5.0f, 0.0f, 10.0f)};
  fx->Simulate(0.5f);
  ASSERT_EQ(fx->m_particles.size(), 2u);
  EXPECT_FLOAT_EQ(fx->m_particles[0].velocity.y, -1.0f);
  EXPECT_FLOAT_EQ(fx->m_particles[0].position.y, -0.5f);
  EXPECT_FLOAT_EQ(fx->m_particles[1].velocity.y, -2.5f);
  EXPECT_FLOAT_EQ(fx->m_particles[1].position.y, -1.25f);
  EXPECT_EQ(fx->m_particles[0].velocity.x, 0.0f);

  // Births draw their gravity from the Accel Gravity range.
  struct Case {
    float min, max;
  };
  for (const Case& c : {Case{-3.0f, -3.0f}, Case{-4.0f, -2.0f}}) {
    // 600 per second is 10 births in one frame, enough to show a spread. std::to_string writes the
    // bounds as plain decimals such as -3.000000.
    fxParticleEmitter* born = Started(R"({"Emission":600,"Accel Gravity.x":)" + std::to_string(c.min) +
                                      R"(,"Accel Gravity.y":)" + std::to_string(c.max) + "}");
    Step(born);
    ASSERT_GE(born->m_particles.size(), 5u);
    float lowest = 1e9f, highest = -1e9f;
    for (const Particle& q : born->m_particles) {
      lowest = std::min(lowest, q.gravity);
      highest = std::max(highest, q.gravity);
    }
    EXPECT_GE(lowest, c.min);
    EXPECT_LE(highest, c.max);
    if (c.min < c.max) {
      // A drawn range must cover more than a tenth of its width among the births, so a gravity
      // pinned to one end would fail.
      EXPECT_GT(highest - lowest, 0.1f * (c.max - c.min)) << "drawn, not fixed";
    }
  }
}

TEST_F(Emitter, ColourRunsThroughMidOnlyWhenItsAlphaIsSet) {
  struct Case {
    const char* mid;
    float s;
    glm::vec4 expected;
  };
  // Start is red and end is blue. Without the mid alpha, s = 0.5 is the straight middle (0.5, 0,
  // 0.5). With a green mid of alpha 1, s = 0.25 lies half-way from start to mid and s = 0.75
  // half-way from mid to end.
  const Case cases[] = {
      {"", 0.5f, {0.5f, 0.0f, 0.5f, 1.0f}},
      {R"(,"ColorMid.g":1,"ColorMid.a":1)", 0.25f, {0.5f, 0.5f, 0.0f, 1.0f}},
      {R"(,"ColorMid.g":1,"ColorMid.a":1)", 0.75f, {0.0f, 0.5f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    fxParticleEmitter* fx = Started(std::string(R"({"Emission":0,"ColorStart.r":1,"ColorStart.g":0,"ColorStart.b":0,
        "ColorStart.a":1,"ColorEnd.r":0,"ColorEnd.g":0,"ColorEnd.b":1,"ColorEnd.a":1)") + c.mid + "}");
    // Age s - 0.125 plus the 0.125 step gives age s over a lifetime of 1. The colour 9 marks what
    // was there before the step.
    fx->m_particles = {Tagged(0, c.s - 0.125f, 1.0f)};
    fx->m_particles[0].color = glm::vec4(9.0f);
    fx->Simulate(0.125f);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(fx->m_particles[0].color[k], c.expected[k], 1e-6f) << c.mid << c.s;
    EXPECT_EQ(fx->m_particles[0].previousColor, glm::vec4(9.0f)) << "the colour before the step";
  }
}

TEST_F(Emitter, RestartKeysFireOnceAndTheBurstIsClampedToTheMaximum) {
  // Made but not started, so the Restart driver is in place before the run begins.
  fxParticleEmitter* fx = Make(R"({"Emission":0,"InitialCount":30,"Particle Max":20,"LifeTime.x":5,"LifeTime.y":5})");
  KeyFrameDriver* restart = AddKeyDriver(fx, "Restart");
  restart->SetKey(0.0f, 1.0f);
  restart->SetKey(0.5f, 1.0f);
  fx->SetState(StateRunning);
  EXPECT_EQ(fx->m_initialCount, 20) << "the attribute itself is lowered";
  EXPECT_EQ(fx->m_particles.size(), 20u);
  fx->m_particles.resize(5);  // room for a burst to show
  int restarts = 0;
  // Emission is 0 and lifetimes are 5 s, so the only way back from 5 particles to 20 is the burst
  // of the key at 0.5. A burst of InitialCount would give 25 but stops at Particle Max 20.
  for (int frame = 1; frame <= 60; ++frame) {
    const float before = fx->m_lastRestartTime;
    Step(fx);
    if (fx->m_lastRestartTime != before) {
      ++restarts;
      EXPECT_NEAR(fx->m_localTime, 0.5f, 1e-4f) << "only the key at 0.5 fires";
    }
  }
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(fx->m_particles.size(), 20u) << "the burst stops at Particle Max";
}

TEST_F(Emitter, WithoutRespawnARestartAllowsParticleMaxEmissions) {
  // Lifetimes of 0.05 s last three frames, and 600 per second would emit 600 over the 60 frames;
  // without respawn only 30 are ever emitted.
  fxParticleEmitter* fx = Started(R"({"Emission":600,"Particle Max":30,"Particle Respawn":false,
      "LifeTime.x":0.05,"LifeTime.y":0.05})");
  for (int frame = 0; frame < 60; ++frame) Step(fx);
  EXPECT_EQ(fx->m_emittedCount, 30);
  EXPECT_TRUE(fx->m_particles.empty()) << "all lived out, none replaced";
  fx->Restart();
  Step(fx);
  // After Restart one frame emits 600 / 60 = 10 again.
  EXPECT_EQ(fx->m_emittedCount, 10) << "a restart opens the count again";
}

TEST_F(Emitter, DirectionsFollowTheAnglesOrPointAway) {
  // Spread and Radius 0 make the single Emit exact: a particle at the centre with speed exactly 2
  // along the direction.
  fxParticleEmitter* up = Started(R"({"Emission":0,"Spread":0,"Radius":0,"Speed.x":2,"Speed.y":2})");
  up->Emit();
  EXPECT_NEAR(up->m_particles[0].velocity.x, 0.0f, 1e-5f);
  EXPECT_NEAR(up->m_particles[0].velocity.y, 2.0f, 1e-5f) << "Rot (90, 0) points along +y";
  fxParticleEmitter* side = Started(R"({"Emission":0,"Spread":0,"Radius":0,"Rot.x":0,"Rot.y":90,"Speed.x":2,"Speed.y":2})");
  side->Emit();
  EXPECT_NEAR(side->m_particles[0].velocity.z, 2.0f, 1e-5f) << "azimuth 90 turns towards +z";
  // With RadialEmission and Radius 3, the birth point lies on the sphere and the velocity is the
  // unit outward direction times speed 1, so their dot product is 1.
  fxParticleEmitter* radial = Started(R"({"Emission":0,"RadialEmission":true,"Radius":3,"Speed.x":1,"Speed.y":1})");
  radial->Emit();
  const Particle& p = radial->m_particles[0];
  EXPECT_NEAR(glm::length(p.position), 3.0f, 1e-4f) << "born on the sphere";
  EXPECT_NEAR(glm::dot(glm::normalize(p.position), p.velocity), 1.0f, 1e-4f) << "flying straight away";
}

TEST_F(Emitter, TwoRunsGiveIdenticalParticlesAndStreaks) {
  // Each run reseeds and builds a fresh emitter; the emitter is moved before every frame, so the
  // birth points differ from frame to frame but not between runs.
  auto run = [this](VectorGeometry& geometry) {
    platform::CSRand(1);
    fxParticleEmitter* fx = Started(R"({"InitialCount":50,"Accel Radial.x":-2,"Accel Radial.y":3,
        "Accel Tangential.x":1,"Accel Tangential.y":4,"Pos.x":1,"Plane Rebound.y":1,"Accel Rebound":0.5})");
    for (int frame = 0; frame < 45; ++frame) {
      fx->m_pos.x = 1.0f + 0.1f * static_cast<float>(frame);  // the emitter sweeps
      Step(fx);
    }
    fx->DrawStreaks(geometry);
    return fx->m_particles;
  };
  VectorGeometry first, second;
  const std::vector<Particle> a = run(first), b = run(second);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)), 0);
  ASSERT_EQ(first.m_lines.count, second.m_lines.count);
  // Streak vertices are compared bytewise too, over the count the first run wrote.
  EXPECT_EQ(std::memcmp(first.m_lines.data(), second.m_lines.data(), first.m_lines.count * sizeof(VectorVertex)), 0);
}

TEST_F(Emitter, ShapeSourcesPlaceTheBirthsAlongTheirLength) {
  ShapeNode root;
  // One polyline on the x axis from 10 to 20.
  Polyline* line = root.AddPolyline();
  line->AddPoint({10.0f, 0.0f, 0.0f});
  line->AddPoint({20.0f, 0.0f, 0.0f});
  ShapeNode empty;
  struct Case {
    const char* what;
    ShapeNode* shapes;
    float xMin, xMax;
  };
  // A line places every birth on it. An empty node, or no node at all, gives births at the origin,
  // where the default Pos and Radius 0 put them.
  const Case cases[] = {{"a line", &root, 10.0f, 20.0f}, {"no length", &empty, 0.0f, 0.0f}, {"no shapes", nullptr, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    // A plain fxBase named shape carries the shape pointer that the emitter's Source names.
    fxBase* source = CreateFxFromJson(GetClassRegistry(), Item("fxBase", R"({"Name":"shape"})"), &m_sequence);
    source->m_shapeRoot = c.shapes;
    m_sequence.AppendItem(source);
    fxParticleEmitter* fx = Started(R"({"Source":"shape","Radius":0,"InitialCount":40,"Emission":0})");
    EXPECT_EQ(fx->m_sourceRoot, c.shapes) << c.what;
    ASSERT_EQ(fx->m_particles.size(), 40u);
    for (const Particle& p : fx->m_particles) {
      EXPECT_GE(p.position.x, c.xMin) << c.what;
      EXPECT_LE(p.position.x, c.xMax) << c.what;
      EXPECT_EQ(p.position.y, 0.0f) << c.what;
    }
    // The nodes live on this test's stack; the pointer is dropped and the sequence cleared before
    // the next case makes its own shape item.
    source->m_shapeRoot = nullptr;
    m_sequence.Clear();
  }
  // An unknown source leaves m_sourceRoot null, but births still happen.
  fxParticleEmitter* fx = Started(R"({"Source":"nobody","InitialCount":5})");
  EXPECT_EQ(fx->m_sourceRoot, nullptr);
  EXPECT_EQ(fx->m_particles.size(), 5u) << "births around Pos instead";
}

TEST_F(Emitter, BadCountsAndNaNPositionsDrawNothingBroken) {
  struct Case {
    const char* properties;
    size_t maxParticles;
  };
  // A negative maximum allows no particles. Two billion for both maximum and emission is held to
  // kParticleLimit in size and capacity. A negative emission adds none.
  const Case cases[] = {
      {R"({"Particle Max":-5,"InitialCount":10})", 0},
      {R"({"Particle Max":2000000000,"Emission":2000000000,"LifeTime.x":5,"LifeTime.y":5})",
       static_cast<size_t>(fxParticleEmitter::kParticleLimit)},
      {R"({"Emission":-100})", 0},
  };
  for (const Case& c : cases) {
    fxParticleEmitter* fx = Started(c.properties);
    Step(fx);
    EXPECT_LE(fx->m_particles.size(), c.maxParticles) << c.properties;
    EXPECT_LE(fx->m_particles.capacity(), static_cast<size_t>(fxParticleEmitter::kParticleLimit)) << c.properties;
  }
  fxParticleEmitter* fx = Started(R"({"InitialCount":10})");
  // A NaN emitter position must not reach the streak vertices; every written coordinate must be
  // finite.
  fx->m_pos = glm::vec3(NAN, 0.0f, 0.0f);
  Step(fx);
  VectorGeometry geometry;
  fx->DrawStreaks(geometry);
  for (int i = 0; i < geometry.m_lines.count; ++i) {
    const glm::vec3 v = geometry.m_lines.data()[i].position;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
  }
}

TEST_F(Emitter, EndlessAndNaNStepsLeaveTheCarryFiniteAndEmissionGoing) {
  // An endless step from a huge TimeScale, a NaN one, then ordinary frames.
  fxParticleEmitter* fx = Started(R"({"Emission":1000000000,"Particle Max":100,"LifeTime.x":5,"LifeTime.y":5})");
  // An infinite, a vast and a NaN step, then an ordinary frame. After each, the carry and every
  // age must stay finite and the count must stay within Particle Max 100.
  for (const float dt : {INFINITY, 1e36f, NAN, kFrame}) {
    Step(fx, dt);
    EXPECT_TRUE(std::isfinite(fx->m_emissionCarry)) << dt;
    EXPECT_LE(fx->m_particles.size(), 100u) << dt;
    for (const Particle& p : fx->m_particles) EXPECT_TRUE(std::isfinite(p.age)) << dt;
  }
  fx->m_particles.clear();
  Step(fx);
  // 1e9 per second is far over 100 per frame, so one frame refills the list to the maximum.
  EXPECT_EQ(fx->m_particles.size(), 100u) << "emission goes on after the endless step";
}

TEST_F(Emitter, NegativeCountsRatesAndSizesDrawNothing) {
  // Each list holds negatives, the last one the lowest 32-bit int for all three. Ten frames must
  // leave no particles and no streak vertices.
  for (const char* properties :
       {R"({"Particle Max":-1,"InitialCount":50,"Emission":250})", R"({"InitialCount":-50,"Emission":-250})",
        R"({"Particle Max":-2147483648,"InitialCount":-2147483648,"Emission":-2147483648})"}) {
    fxParticleEmitter* fx = Started(properties);
    for (int frame = 0; frame < 10; ++frame) Step(fx);
    EXPECT_TRUE(fx->m_particles.empty()) << properties;
    VectorGeometry geometry;
    fx->DrawStreaks(geometry);
    EXPECT_EQ(geometry.m_lines.count, 0) << properties;
  }
}

TEST_F(Emitter, LegacyNamesBecomeTheRangePairs) {
  struct Case {
    const char* old;
    const char* renamed;
  };
  // Each legacy single value maps onto one component of a range pair, the minimum to .x and the
  // maximum to .y. Direction and DirectionXZ become Rot.x and Rot.y, and Speed is already current
  // and stays.
  const Case cases[] = {
      {"Direction", "Rot.x"},           {"DirectionXZ", "Rot.y"},
      {"LifeTime Min", "LifeTime.x"},   {"LifeTime Max", "LifeTime.y"},
      {"Speed Min", "Speed.x"},         {"Speed Max", "Speed.y"},
      {"Gravity Min", "Accel Gravity.x"}, {"Gravity Max", "Accel Gravity.y"},
      {"Radial Accel Min", "Accel Radial.x"}, {"Radial Accel Max", "Accel Radial.y"},
      {"Tangential Accel Min", "Accel Tangential.x"}, {"Tangential Accel Max", "Accel Tangential.y"},
      {"Friction", "Accel Friction"},   {"Speed", "Speed"},
  };
  fxParticleEmitter* fx = Make("{}");
  for (const Case& c : cases) {
    std::string name = c.old;
    fx->RenameAttribute(name);
    EXPECT_EQ(name, c.renamed);
    // Every new name must be a real attribute of the class.
    EXPECT_NE(fx->m_classDesc->FindAttribute(name), nullptr) << name;
  }
  // Loading by legacy names fills the range member and the friction directly.
  fx->LoadAttributes(ParseJson(R"({"Speed Min":3,"Friction":0.25})"));
  EXPECT_EQ(fx->m_speed.x, 3.0f);
  EXPECT_EQ(fx->m_accelFriction, 0.25f);
}

TEST_F(Emitter, KeyEmitterRecordsTheCameraAndDelEmitterRemovesTheKeys) {
  struct Case {
    const char* what;
    glm::vec3 view;  // where the camera looks
    float rotX, rotY;
  };
  const Case cases[] = {
      {"along +x", {1, 0, 0}, 0.0f, 0.0f},
      {"along +z", {0, 0, 1}, 0.0f, 90.0f},
      {"up, past 1 by rounding", {0, 1.0000001f, 0}, 90.0f, 0.0f},
  };
  // A local target, made current only while KeyEmitter runs.
  RenderTarget target;
  for (const Case& c : cases) {
    fxParticleEmitter* fx = Make("{}");
    fx->m_localTime = 0.5f;
    target.m_invView = glm::mat4(1.0f);
    // Column 2 of the inverse view holds the negated viewing direction and column 3 the camera
    // position, here (1, 2, 3).
    target.m_invView[2] = glm::vec4(-c.view, 0.0f);
    target.m_invView[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    g_pCurrentRenderTarget = &target;
    LogCapture log;
    // Records the view's pitch and azimuth as Rot and the camera position as Pos, and sets
    // m_restart. Looking along +z gives azimuth 90 and looking straight up gives pitch 90, even
    // for a y of 1.0000001.
    fxParticleEmitter::KeyEmitter(fx);
    g_pCurrentRenderTarget = nullptr;
    EXPECT_TRUE(log.Contains("fxParticleEmitter::KeyEmitter: rot.x=")) << log.Text();
    EXPECT_NEAR(fx->m_rot.x, c.rotX, 1e-3f) << c.what;
    EXPECT_NEAR(fx->m_rot.y, c.rotY, 1e-3f) << c.what;
    EXPECT_EQ(fx->m_pos, glm::vec3(1, 2, 3)) << c.what;
    EXPECT_TRUE(fx->m_restart);
    // Six drivers each get one key at the current 0.5 s; the sixth is Restart, keyed to 1.
    ASSERT_EQ(fx->m_drivers.size(), 6u) << c.what;
    for (NoneDriver* driver : fx->m_drivers) {
      auto* keys = static_cast<KeyFrameDriver*>(driver);
      ASSERT_EQ(keys->_aKeys.size(), 1u) << driver->_attribName;
      EXPECT_EQ(keys->_aKeys[0].time, 0.5f);
    }
    EXPECT_EQ(static_cast<KeyFrameDriver*>(fx->m_drivers[5])->_aKeys[0].value, 1.0f) << "Restart keyed on";
    fx->m_localTime = 0.5001f;  // deleting finds the key at the snapped time
    fxParticleEmitter::DelEmitter(fx);
    // Every key is gone after DelEmitter.
    for (NoneDriver* driver : fx->m_drivers) EXPECT_FALSE(driver->HasKeys()) << driver->_attribName;
  }
  fxParticleEmitter* fx = Make("{}");
  // Without a current target KeyEmitter keys nothing.
  fxParticleEmitter::KeyEmitter(fx);
  EXPECT_TRUE(fx->m_drivers.empty()) << "no current target, no keys";
  // Keying or deleting an unknown attribute adds no driver.
  fx->RecordKey("No Such Attribute");
  fx->DeleteKey("No Such Attribute");
  EXPECT_TRUE(fx->m_drivers.empty());
}

namespace {

class EmitterDisplay : public DefaultTargetTest {
 protected:
  // A 64 x 64 default target, under which g_pCurrentVectorDisplay is expected to be set.
  EmitterDisplay() : DefaultTargetTest(64, 64) {}
};

}  // namespace

TEST_F(EmitterDisplay, UpdateWritesFourVerticesPerParticleIntoTheLineArray) {
  auto* fx = static_cast<fxParticleEmitter*>(AddItem(Item("fxParticleEmitter", R"({"FadeIn":0,"Emission":0})")));
  ASSERT_NE(fx, nullptr);
  fx->SetState(StateRunning);
  Particle p = Tagged(0, 0.0f, 10.0f);
  p.trail = {1, 2, 3};
  p.position = {4, 5, 6};
  p.previousColor = {0.1f, 0.2f, 0.3f, 0.4f};
  p.color = {0.5f, 0.6f, 0.7f, 0.8f};
  // 300 copies of one particle, with trail (1, 2, 3) and position (4, 5, 6).
  fx->m_particles.assign(300, p);
  vector_display* display = g_pCurrentVectorDisplay;
  ASSERT_NE(display, nullptr);
  // Cleared so the vertex count starts at 0; strips are compared as a difference.
  display->ClearGeometry();
  const int stripsBefore = display->m_lines.strips;
  // A zero delta keeps the particles where they are, so the written vertices show the values set
  // above.
  fx->m_appliedDelta = 0.0f;
  fx->Update();
  ASSERT_EQ(display->m_lines.count, 1200);
  EXPECT_EQ(display->m_lines.strips - stripsBefore, 300);
  EXPECT_GE(display->m_lines.capacity, 1200);
  const VectorVertex* v = display->m_lines.data();
  struct Expected {
    glm::vec3 position, color;
    int32_t flags;
  };
  // Per particle: the trail twice in the previous colour, then the position twice in the current
  // colour. The first vertex is flagged as strip start and the last as strip end.
  const Expected expected[4] = {{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, PTF_LINE_STRIPSTART},
                                {{1, 2, 3}, {0.1f, 0.2f, 0.3f}, 0},
                                {{4, 5, 6}, {0.5f, 0.6f, 0.7f}, 0},
                                {{4, 5, 6}, {0.5f, 0.6f, 0.7f}, PTF_LINE_STRIPEND}};
  // Checks the four vertices of the first particle and of the last one, 1196..1199.
  for (int i : {0, 1199 - 3}) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(v[i + k].position, expected[k].position) << i + k;
      EXPECT_EQ(v[i + k].color, expected[k].color) << i + k;
      EXPECT_EQ(v[i + k].flags, expected[k].flags) << i + k;
      EXPECT_EQ(v[i + k].thickness, 0.5f) << i + k;
    }
  }
  // No display on the target: nothing is written anywhere.
  display->ClearGeometry();
  // With no current display Update writes nothing; the pointer is restored straight after.
  g_pCurrentVectorDisplay = nullptr;
  fx->Update();
  g_pCurrentVectorDisplay = display;
  EXPECT_EQ(display->m_lines.count, 0);
}
