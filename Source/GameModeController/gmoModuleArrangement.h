// The game-mode controller's bookkeeping module: one 32-bit value in the
// situation (0 written, any value read), and the flag that the overlay's
// global widget callback sets the first time it runs.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class koWidget;

class gmoModuleArrangement : public wdModuleBase, public krProcessInstance<gmoModuleArrangement> {
 public:
  explicit gmoModuleArrangement(wdControllerBase* controller);
  ~gmoModuleArrangement() override;

  const char* GetName() const override { return "gmoModuleArrangement"; }
  void m_vIgnite(const char* name) override;
  bool m_bSerializeSituation(krStreamIO* stream) override;

  bool IsWidgetCallbackSeen() const { return m_bWidgetCallbackSeen != 0; }
  void SetWidgetCallbackSeen() { m_bWidgetCallbackSeen = 1; }
  // The first widget pressed since the module was made (the overlay tells
  // it of every press), null before any.
  void OnWidgetPressed(koWidget* widget);
  koWidget* GetPressedWidget() const { return m_pPressedWidget; }

 private:
  u8 m_bWidgetCallbackSeen = 0;
  koWidget* m_pPressedWidget = nullptr;
};
