// The two times of a frame. The timeline advances by a step that never
// exceeds 0.1 s and may be fixed (tests and screenshots repeat their frames
// exactly); the frame-rate overlay always gets the time the frame really
// lasted, so it shows the rate the machine reaches whatever step the
// timeline takes. The shell starts the clock once the production has
// loaded, so that the load counts as no frame. Plain C++: the clock is
// handed in.
#pragma once
#include <functional>
#include <optional>

struct FrameTimes {
  float step;      // what the timeline advances by
  // Clock time since the previous frame. The first frame has none before
  // it: 0, which the overlay does not count.
  float measured;
};

class FrameClock {
 public:
  // A long frame (the first one after loading, a stall) never moves the
  // timeline further than this.
  static constexpr float kMaxStep = 0.1f;

  // `now` reads the clock in seconds; it is read once here, and the first
  // frame's step runs from that reading. Without a fixed step the timeline
  // follows the clock.
  FrameClock(std::function<double()> now, std::optional<float> fixedStep);

  // Reads the clock for the frame that starts now.
  FrameTimes Next();

 private:
  std::function<double()> m_now;
  std::optional<float> m_fixedStep;
  double m_previous;
  bool m_started = false;  // a frame has been timed
};
