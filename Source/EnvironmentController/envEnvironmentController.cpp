/*
 * Creates the weather module at the ignite, forwards the frame calls to it and destroys it at the
 * kill; outside that span they do nothing.
 */
#include "EnvironmentController/envEnvironmentController.h"

envEnvironmentController::envEnvironmentController() : krProcessInstance<envEnvironmentController>(this) {}

envEnvironmentController::~envEnvironmentController() {
  // Covers destruction without a prior kill; m_vKill empties the pointer, so the module is not
  // killed twice.
  if (m_pWeather && m_pWeather->IsIgnited() && !m_pWeather->IsKilled()) m_pWeather->m_vKill();
}

void envEnvironmentController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  m_pWeather = std::make_unique<envWeatherModule>(this);
  m_pWeather->m_vIgnite(name);
}

void envEnvironmentController::m_vKill() {
  if (m_pWeather) {
    m_pWeather->m_vKill();
    m_pWeather.reset();
  }
  wdControllerBase::m_vKill();
}

void envEnvironmentController::m_vProcess() {
  if (m_pWeather) m_pWeather->m_vProcess();
}

void envEnvironmentController::m_vPrepareRender() {
  if (m_pWeather) m_pWeather->m_vPrepareRender();
}

void envEnvironmentController::m_vRender() {
  if (m_pWeather) m_pWeather->m_vRender();
}
