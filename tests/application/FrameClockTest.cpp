// The two times of a frame, from a clock the test sets: the timeline's step
// (fixed or measured, at most 0.1 s) and the time the previous frame really
// lasted, which the frame-rate overlay shows whatever the step. The first
// frame has no previous one: its measured time is 0, however long ago the
// clock was started.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "application/FrameClock.h"

TEST(FrameClock, TheOverlayGetsTheMeasuredTimeWhateverStepTheTimelineTakes) {
  struct Case {
    const char* name;
    std::optional<float> fixedStep;
    std::vector<double> readings;  // the clock: at construction, then one per frame
    std::vector<float> steps;
    std::vector<float> measured;
  };
  const Case cases[] = {
      {"clock", std::nullopt, {10.0, 10.02, 10.05, 10.75}, {0.02f, 0.03f, 0.1f}, {0.0f, 0.03f, 0.7f}},
      // 3.5 frames a second at a fixed 1/60 s: the overlay must not say 60.
      {"fixed step on a slow machine", 1.0f / 60.0f, {0.0, 0.25, 0.5, 0.75},
       {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, {0.0f, 0.25f, 0.25f}},
      {"fixed step on a fast machine", 1.0f / 60.0f, {2.0, 2.001, 2.002, 2.003},
       {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, {0.0f, 0.001f, 0.001f}},
      {"fixed step of nothing", 0.0f, {1.0, 1.5, 1.6, 1.8}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.2f}},
      {"fixed step past the bound", 0.5f, {0.0, 0.04, 0.09}, {0.1f, 0.1f}, {0.0f, 0.05f}},
      {"clock that stands still", std::nullopt, {4.0, 4.0, 4.0}, {0.0f, 0.0f}, {0.0f, 0.0f}},
      // A clock read long before the first frame (a load in between): the
      // timeline's step stays bounded, the overlay counts nothing of it.
      {"first frame long after the start", std::nullopt, {0.0, 6.5, 6.52}, {0.1f, 0.02f}, {0.0f, 0.02f}},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    FrameClock clock([&] { return c.readings[next++]; }, c.fixedStep);
    for (size_t frame = 0; frame < c.steps.size(); ++frame) {
      const FrameTimes times = clock.Next();
      EXPECT_FLOAT_EQ(times.step, c.steps[frame]) << c.name << ", frame " << frame;
      EXPECT_NEAR(times.measured, c.measured[frame], 1e-5) << c.name << ", frame " << frame;
    }
    EXPECT_EQ(next, c.readings.size()) << c.name << ": one reading per frame";
  }
}
