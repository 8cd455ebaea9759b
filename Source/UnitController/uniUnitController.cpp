#include "UnitController/uniUnitController.h"

#include "UnitController/uniModulePrototype.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniShowInfo.h"

uniUnitController::uniUnitController() = default;

uniUnitController::~uniUnitController() = default;

void uniUnitController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  m_pPrototype = std::make_unique<uniModulePrototype>(this);
  m_pPrototype->m_vIgnite(name);
  m_pSelection = std::make_unique<uniSelectionModule>(this);
  m_pSelection->m_vIgnite(name);
  m_pShowInfo = std::make_unique<uniShowInfo>(this);
  m_pShowInfo->m_vIgnite(name);
}

void uniUnitController::m_vKill() {
  if (m_pPrototype) m_pPrototype->m_vKill();
  if (m_pSelection) m_pSelection->m_vKill();
  if (m_pShowInfo) m_pShowInfo->m_vKill();
  m_pPrototype.reset();
  m_pSelection.reset();
  m_pShowInfo.reset();
  wdControllerBase::m_vKill();
}

void uniUnitController::m_vReset() {
  if (m_pSelection) m_pSelection->m_vReset();
  if (m_pShowInfo) m_pShowInfo->m_vReset();
}

void uniUnitController::m_vRender() {
  if (m_pSelection) m_pSelection->m_vRender();
  if (m_pShowInfo) m_pShowInfo->m_vRender();
}
