// The two times of a frame. The timeline advances by a step that never
// exceeds 0.1 s and may be fixed (tests and screenshots repeat their frames
// exactly); the frame-rate overlay always gets the time the frame really
// lasted, so it shows the rate the machine reaches whatever step the
// timeline takes. Plain C++: the clock is handed in.
#pragma once
#include <functional>
#include <optional>

struct FrameTimes {
  float step;      // what the timeline advances by
  float measured;  // clock time since the previous frame
};

class FrameClock {
 public:
  // A long frame (the first one after loading, a stall) never moves the
  // timeline further than this.
  static constexpr float kMaxStep = 0.1f;

  // `now` reads the clock in seconds; it is read once here, and the first
  // frame measures from that reading. Without a fixed step the timeline
  // follows the clock.
  FrameClock(std::function<double()> now, std::optional<float> fixedStep);

  // Reads the clock for the frame that starts now.
  FrameTimes Next();

 private:
  std::function<double()> m_now;
  std::optional<float> m_fixedStep;
  double m_previous;
};
