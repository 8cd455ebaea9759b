/*
 * Cuts eight cursor pictures out of one atlas texture and shows the chosen one, either as a
 * textured rectangle or as the Direct3D device's own cursor. Load fills the cells and picks the
 * first; SetCursor stores an index, and Current turns it into a cell or null, on which both ways
 * of showing depend. Until Load has run there are no cells, so nothing is shown.
 */
#include "OverlayWidgetController/ovwCursor.h"

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "D3DX9/plD3DX9Tex.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "User32/plUser32.h"

namespace {

// The cells' places in the atlas (left, top).
constexpr i32 kCellOrigins[ovwCursor::kCellCount][2] = {{0, 0},   {32, 0}, {160, 0},  {64, 32},
                                                        {64, 64}, {0, 96}, {128, 32}, {128, 64}};
// 32-bit ARGB, as the texture manager numbers its colour types.
constexpr i32 kCellColourType = 10;
// The cursor is drawn over everything.
constexpr f32 kCursorDepth = 0.f;

// GetSurfaceLevel adds a reference, so the caller must Release a non-null result.
IDirect3DSurface9* Level0(const kgTexturePtr& texture) {
  IDirect3DTexture9* device = texture ? texture->GetTexture() : nullptr;
  IDirect3DSurface9* surface = nullptr;
  if (!device || FAILED(device->GetSurfaceLevel(0, &surface))) return nullptr;
  return surface;
}

}  // namespace

ovwCursor::~ovwCursor() {
  m_cells.clear();
  m_atlas.reset();
  // Load registered this object with the engine, which must not keep a pointer to it after
  // destruction.
  if (m_bListening && g_pEngine) g_pEngine->RemoveDeviceListener(this);
}

void ovwCursor::CellOrigin(u32 index, i32& left, i32& top) {
  left = index < kCellCount ? kCellOrigins[index][0] : 0;
  top = index < kCellCount ? kCellOrigins[index][1] : 0;
}

void ovwCursor::Load() {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return;
  if (!m_bListening) {
    g_pEngine->AddDeviceListener(this);
    m_bListening = true;
  }
  if (!FileExists(krString(kAtlas), true)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[ovwCursor] no cursor picture %s: the cursor is not drawn", kAtlas);
    // Eight empty cells make Current return null for every index. This path leaves before
    // PushSettings, so it owes no PopSettings.
    m_cells.assign(kCellCount, Cell());
    return;
  }
  textures->PushSettings();
  textures->SetSizeScale(1.f);
  textures->SetFormatMode(kgFORMAT_MODE_32BIT);
  m_atlas = textures->Load(krString(kAtlas), 0, false);
  IDirect3DSurface9* atlas = Level0(m_atlas);
  D3DSURFACE_DESC desc{};
  if (atlas) atlas->GetDesc(&desc);
  m_cells.assign(kCellCount, Cell());
  for (u32 i = 0; i < kCellCount; ++i) {
    const i32 left = kCellOrigins[i][0], top = kCellOrigins[i][1];
    // A picture that does not cover the cell leaves it empty.
    if (!atlas || static_cast<u32>(left) + kCellSize > desc.Width || static_cast<u32>(top) + kCellSize > desc.Height)
      continue;
    Cell& cell = m_cells[i];
    cell.texture = textures->CreateDynamic(kCellSize, kCellSize, kCellColourType, 1, false);
    IDirect3DSurface9* target = Level0(cell.texture);
    const RECT source{left, top, left + static_cast<LONG>(kCellSize), top + static_cast<LONG>(kCellSize)};
    // Source and target are both 32 x 32, so point filtering copies texel for texel, and the final
    // 0 turns colour keying off. A failed copy drops the texture, which marks the cell as empty.
    if (!target ||
        FAILED(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, atlas, nullptr, &source, D3DX_FILTER_POINT, 0)))
      cell.texture.reset();
    if (target) target->Release();
  }
  // The limits come from the farthest cells: 160 + 32 = 192 across and 96 + 32 = 128 down.
  if (!atlas || desc.Width < 192 || desc.Height < 128)
    KR_LOG(wdLOG_EDITOR_ERROR, "[ovwCursor] the cursor picture %s is missing or smaller than 192 x 128", kAtlas);
  if (atlas) atlas->Release();
  // The call is virtual: for a hardware cursor it also hands cell 0 to the device, so the cells
  // must be filled by now.
  SetCursor(0);
  textures->PopSettings();
}

void ovwCursor::Release() {
  if (m_atlas) m_atlas->ReleaseDeviceObjects();
}

void ovwCursor::SetCursor(i32 index) { m_index = index; }

const ovwCursor::Cell* ovwCursor::Current() const {
  // SetCursor stores any index unchecked, so the range is tested here, the sign before the cast to
  // an unsigned type.
  if (m_index < 0 || static_cast<size_t>(m_index) >= m_cells.size()) return nullptr;
  const Cell& cell = m_cells[static_cast<size_t>(m_index)];
  return cell.texture ? &cell : nullptr;
}

void ovwSoftwareCursor::Draw(f32 x, f32 y) {
  const Cell* cell = Current();
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!cell || !draw) return;
  // One texel a pixel, half a texel inside the cell's edges.
  const f32 size = static_cast<f32>(kCellSize);
  const kgDraw2D::Rect source{0.5f, 0.5f, size - 1.f, size - 1.f};
  const kgDraw2D::Rect dest{x - static_cast<f32>(cell->hotX), y - static_cast<f32>(cell->hotY), size + 1.f, size + 1.f};
  draw->DrawTexturedRectUV(source, dest, kCursorDepth, cell->texture->GetTexture(), nullptr);
}

bool ovwSoftwareCursor::OnSetCursor() {
  ::SetCursor(nullptr);
  return true;
}

void ovwHardwareCursor::Release() {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->ShowCursor(FALSE);
  ovwCursor::Release();
}

// An empty cell or bad index still changes the stored index, but the device keeps the picture it
// had.
void ovwHardwareCursor::SetCursor(i32 index) {
  ovwCursor::SetCursor(index);
  const Cell* cell = Current();
  IDirect3DDevice9* device = kgEngineDevice();
  IDirect3DSurface9* surface = cell ? Level0(cell->texture) : nullptr;
  if (device && surface)
    device->SetCursorProperties(static_cast<UINT>(cell->hotX), static_cast<UINT>(cell->hotY), surface);
  if (surface) surface->Release();
}

bool ovwHardwareCursor::OnSetCursor() {
  ::SetCursor(nullptr);
  // This shows the device's cursor; the call above removed the Windows one.
  if (IDirect3DDevice9* device = kgEngineDevice()) device->ShowCursor(TRUE);
  return true;
}
