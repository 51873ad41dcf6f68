// FrameClock: the clock difference goes to the overlay untouched, from the
// second frame on; only the timeline's step is replaced by the fixed one
// and clamped.
#include "application/FrameClock.h"

#include <algorithm>
#include <utility>

FrameClock::FrameClock(std::function<double()> now, std::optional<float> fixedStep)
    : m_now(std::move(now)), m_fixedStep(fixedStep), m_previous(m_now()) {}

FrameTimes FrameClock::Next() {
  const double now = m_now();
  const float elapsed = float(now - m_previous);
  m_previous = now;
  const float measured = m_started ? elapsed : 0.0f;
  m_started = true;
  return {std::min(m_fixedStep.value_or(elapsed), kMaxStep), measured};
}
