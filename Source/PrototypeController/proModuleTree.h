// The tree module: holds the tree registry and reads the tree folder's
// prototypes when ignited.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "PrototypeController/proTreeManager.h"

class proModuleTree : public wdModuleBase, public krProcessInstance<proModuleTree> {
 public:
  static constexpr const char* kFolder = "../Data/Prototype/design/Unit/Tree";
  static constexpr const char* kBaseFile = "tree.ini";

  explicit proModuleTree(wdControllerBase* controller);
  ~proModuleTree() override;

  void m_vIgnite(const char* name) override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "proModuleTree"; }

  // Every "*.ini" of the folder and its sub-folders but the base file.
  bool LoadPrototypes();

  proTreeManager& GetRegistry() { return m_registry; }
  const proTreeManager& GetRegistry() const { return m_registry; }
  using krProcessInstance<proModuleTree>::GetInstance;

 private:
  proTreeManager m_registry;
};
