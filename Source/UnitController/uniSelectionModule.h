// Not built yet: the selection module of the unit controller, without the
// selection's scene node: what the player has selected.
// The main window's menu (it is the frame's selection source while it
// exists) and the editor's commands read it.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/wdModuleBase.h"

class entBase;

class uniSelectionModule : public wdModuleBase,
                           public fwkSelectionSource,
                           public krProcessInstance<uniSelectionModule> {
 public:
  explicit uniSelectionModule(wdControllerBase* controller);
  ~uniSelectionModule() override;

  const char* GetName() const override { return "uniSelectionModule"; }

  // The units selected together.
  krVector<entBase*>& GetSelectedUnits() { return m_selectedUnits; }
  const krVector<entBase*>& GetSelectedUnits() const { return m_selectedUnits; }
  // The selected entity (the current object), null when none.
  static entBase* GetSelectedEntity();
  static void SetSelectedEntity(entBase* entity);
  // Whether the selection's scene node exists and holds a child node; there
  // is no scene node before the scene graph draws the selection.
  bool HasSceneNodeChildren() const override { return false; }
  bool HasSelectedUnits() const override { return !m_selectedUnits.empty(); }

 private:
  krVector<entBase*> m_selectedUnits;
};
