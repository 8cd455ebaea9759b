// The input object: mouse and keyboard states read once per idle frame. The
// devices are not read yet: the object exists, updates and releases without
// effect.
#pragma once

#include "Core/krSingleton.h"
#include "Core/krTypes.h"

class kiInputDx8 : public krSingleton {
 public:
  kiInputDx8(bool mouse, bool keyboard, bool extra);
  ~kiInputDx8() override;
  kiInputDx8(const kiInputDx8&) = delete;
  kiInputDx8& operator=(const kiInputDx8&) = delete;

  // Creates the one input object (a core singleton) unless it exists.
  static kiInputDx8* Create(bool mouse, bool keyboard, bool extra);
  static kiInputDx8* GetInstance();
  // One update of the states (every idle frame).
  static void Update();
  static void ReleaseDevices();

  u32 GetUpdateCount() const { return m_updates; }

 private:
  u8 m_bMouse = 0;
  u8 m_bKeyboard = 0;
  u8 m_bExtra = 0;
  u32 m_updates = 0;
};
