// The building module: holds the building registry and reads the receptor
// and transmitter folders' prototypes when ignited.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "PrototypeController/proBuildingManager.h"

class proModuleBuilding : public wdModuleBase, public krProcessInstance<proModuleBuilding> {
 public:
  static constexpr const char* kReceptorFolder = "../Data/Prototype/design/Unit/Building/Receptor";
  static constexpr const char* kTransmitterFolder = "../Data/Prototype/design/Unit/Building/Transmitter";

  explicit proModuleBuilding(wdControllerBase* controller);
  ~proModuleBuilding() override;

  void m_vIgnite(const char* name) override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "proModuleBuilding"; }

  // The receptor folder, then (when it held files) the transmitter folder,
  // each without its base files.
  bool LoadPrototypes();

  proBuildingManager& GetRegistry() { return m_registry; }
  const proBuildingManager& GetRegistry() const { return m_registry; }
  using krProcessInstance<proModuleBuilding>::GetInstance;

 private:
  proBuildingManager m_registry;
};
