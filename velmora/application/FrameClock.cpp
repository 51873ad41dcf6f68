// FrameClock: the clock difference goes to the overlay untouched; only the
// timeline's step is replaced by the fixed one and clamped.
#include "application/FrameClock.h"

#include <algorithm>
#include <utility>

FrameClock::FrameClock(std::function<double()> now, std::optional<float> fixedStep)
    : m_now(std::move(now)), m_fixedStep(fixedStep), m_previous(m_now()) {}

FrameTimes FrameClock::Next() {
  const double now = m_now();
  const float measured = float(now - m_previous);
  m_previous = now;
  return {std::min(m_fixedStep.value_or(measured), kMaxStep), measured};
}
