// The order module: the scripts' two natives that wait for the player to
// click a named widget, and the game's mouse cursor, hardware when the
// device shows colour cursors and the mouse settings ask for it, drawn
// otherwise.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class ovwCursor;

class ovwOrderModule : public wdModuleBase {
 public:
  explicit ovwOrderModule(wdControllerBase* controller);
  ~ovwOrderModule() override;

  void m_vIgnite(const char* name) override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "ovwOrderModule"; }

  // Null without the mouse settings.
  ovwCursor* GetCursor() const { return m_pCursor.get(); }

  // The natives "ovw_ListenWidgetEventClic" and "ovw_IsWidgetClicked".
  static void ListenWidgetEventClic(const krString& name);
  static i32 IsWidgetClicked(const krString& name);

 private:
  std::unique_ptr<ovwCursor> m_pCursor;
};
