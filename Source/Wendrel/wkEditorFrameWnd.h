// The editor's frame window: it makes the editor's world, runs one frame of
// it in every idle frame and takes the commands of the main menu.
#pragma once

#include "FrameworkBase/fwkFrameWnd.h"

class wdWorldInstanceBase;

class wkEditorFrameWnd : public fwkFrameWnd {
 public:
  wkEditorFrameWnd();
  ~wkEditorFrameWnd() override;

  i32 m_iCreate() override;
  i32 m_iDestroy() override;
  void m_vOnIdle() override;
  void m_vOnFrameMessage(u32 id, i32 type, const char* text) override;
  void m_vOnMouseMove(const POINT* point) override;
  void m_vOnCommand(u32 command, u8 accelerator) override;

  // The editor's world, null outside create and destroy.
  static wdWorldInstanceBase* GetWorld();
};
