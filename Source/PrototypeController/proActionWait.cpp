#include "PrototypeController/proActionWait.h"

#include <algorithm>

namespace {

constexpr f64 kMillisecondsPerSecond = 1000.0;

}  // namespace

i32 proActionWaitTimer::Execute(f32 seconds) {
  m_elapsed += static_cast<f64>(seconds) * kMillisecondsPerSecond;
  return m_elapsed >= static_cast<f64>(m_duration) ? m_endResult : proSTEP_CONTINUE;
}

bool proActionSearchPath::CrossesBridge(const entBase* bridge) const {
  return bridge && std::find(m_bridges.begin(), m_bridges.end(), bridge) != m_bridges.end();
}
