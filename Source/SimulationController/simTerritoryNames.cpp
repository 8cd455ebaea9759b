// The names of the territories and of their cells, written in the view at
// their centres.
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// Names stand this far above the centre they name.
constexpr f32 kNameHeight = 40.f;
constexpr i32 kNameSize = 0;  // the font's own size
constexpr u32 kDisabledColour = 0xC8FFFF00u;
constexpr u32 kBlockedColour = 0xC8000078u;
constexpr u32 kFreeCellColour = 0xFFFFFFFFu;

// The point through the engine's view and projection to pixels of the
// viewport; false behind the camera or outside the back buffer.
bool ProjectName(const kmPnt3<f32>& centre, f32& x, f32& y) {
  if (!g_pEngine) return false;
  const kmPnt3<f32> p(centre.x, centre.y, centre.z + kNameHeight);
  kmMatrix4 m;
  m.SetProduct(g_pEngine->GetProjectionMatrix(), g_pEngine->GetViewMatrix());  // view, then projection
  const f32* a = m.m;
  const f32 cx = p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12];
  const f32 cy = p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13];
  const f32 cw = p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15];
  if (!(cw > 0.f)) return false;
  const kgViewPort& view = g_pEngine->GetViewport();
  const f32 width = static_cast<f32>(view.Width), height = static_cast<f32>(view.Height);
  x = (cx / cw + 1.f) * 0.5f * width;
  y = (1.f - cy / cw) * 0.5f * height;
  return x >= 0.f && y >= 0.f && x <= width && y <= height;
}

void DrawName(const kmPnt3<f32>& centre, const krString& name, u32 colour) {
  kgFontDx* font = g_pEngine ? g_pEngine->GetDefaultFont() : nullptr;
  f32 x = 0.f, y = 0.f;
  if (font && ProjectName(centre, x, y)) font->DrawString(x, y, 0.f, colour, name.GetText(), kNameSize);
}

}  // namespace

void simTerritoryModule::DrawTerritoryNames() {
  for (const simTerritory* t : m_territories)
    DrawName(t->GetCentre(), t->name, t->enabled ? t->colour : kDisabledColour);
}

void simTerritoryModule::DrawCellNames() {
  for (const simTerritoryCell* c : m_cells) {
    u32 colour = kFreeCellColour;
    if (c->blocked)
      colour = kBlockedColour;
    else if (!c->enabled)
      colour = kDisabledColour;
    else if (c->owner)
      colour = c->owner->colour;
    DrawName(c->GetCentre(), c->name, colour);
  }
}
