#include "Graph3D/Disp/kgStats.h"

#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"

void kgStats::SetItemMask(u32 mask, bool flag) {
  if (flag) {
    m_itemMask |= mask;
  } else {
    m_itemMask &= ~mask;
  }
}

void kgStats::Draw() {
  ++m_drawCount;
  m_text = krString();
  if (!g_pEngine) return;
  if (m_itemMask & kFrameRateItem) {
    krString line;
    line.Sprintf("%4.1f fps   %4.2f ms\n", static_cast<double>(g_pEngine->GetFramesPerSecond()),
                 static_cast<double>(g_pEngine->GetMsPerFrame()));
    m_text.Append(line);
  }
  kgFontDx* font = g_pEngine->GetDefaultFont();
  if (!font || m_text.GetLength() == 0) return;
  font->DrawString(6.f, 1.f, 0.f, kShadowColour, m_text.GetText(), 0);
  font->DrawString(5.f, 0.f, 0.f, kTextColour, m_text.GetText(), 0);
}

void kgStats::InvalidateDeviceObjects() { m_bDeviceObjects = false; }

void kgStats::RestoreDeviceObjects() { m_bDeviceObjects = true; }
