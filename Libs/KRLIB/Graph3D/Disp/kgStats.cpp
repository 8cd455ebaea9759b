#include "Graph3D/Disp/kgStats.h"

void kgStats::SetItemMask(u32 mask, bool flag) {
  if (flag) {
    m_itemMask |= mask;
  } else {
    m_itemMask &= ~mask;
  }
}

void kgStats::Draw() { ++m_drawCount; }

void kgStats::InvalidateDeviceObjects() { m_bDeviceObjects = false; }

void kgStats::RestoreDeviceObjects() { m_bDeviceObjects = true; }
