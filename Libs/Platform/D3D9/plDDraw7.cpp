/*
 * Answers video-memory queries from the configured machine's figures instead of asking real
 * hardware. DirectDrawCreateEx hands out the object, whose one method picks a figure by the caps.
 */
#include "D3D9/plDDraw7.h"

#include "D3D9/plD3D9Config.h"

namespace {

class plDirectDraw7 final : public plComObject<IDirectDraw7> {
 public:
  plDirectDraw7() : plComObject(&IID_IDirectDraw7) {}

  HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, DWORD* total, DWORD* free) override {
    if (!caps || (!total && !free)) return DDERR_INVALIDPARAMS;
    const plD3D9::MachineConfig& m = plD3D9::Machine();
    // The first matching flag wins, so TEXTURE with VIDEOMEMORY gives the texture figure, and
    // adding LOCALVIDMEM gives the local one.
    const plD3D9::VideoMemoryFigure* figure = nullptr;
    if (caps->dwCaps & DDSCAPS_NONLOCALVIDMEM)
      figure = &m.nonLocalVideoMemory;
    else if (caps->dwCaps & DDSCAPS_LOCALVIDMEM)
      figure = &m.localVideoMemory;
    else if (caps->dwCaps & DDSCAPS_TEXTURE)
      figure = &m.textureVideoMemory;
    else if (caps->dwCaps & DDSCAPS_VIDEOMEMORY)
      figure = &m.localVideoMemory;
    if (!figure) return DDERR_INVALIDCAPS;
    if (!figure->available) return DDERR_UNSUPPORTED;
    // Either result may be null, but not both.
    if (total) *total = figure->total;
    if (free) *free = figure->free;
    return DD_OK;
  }

 private:
  ~plDirectDraw7() override = default;
};

}  // namespace

HRESULT DirectDrawCreateEx(GUID*, void** directDraw, REFIID iid, IUnknown* outer) {
  if (!directDraw) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  // The result is already null here, so later failures leave no stale pointer.
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(iid == IID_IDirectDraw7)) return DDERR_INVALIDPARAMS;
  if (!plD3D9::Machine().directDrawAvailable) return DDERR_GENERIC;
  *directDraw = static_cast<IDirectDraw7*>(new plDirectDraw7);
  return DD_OK;
}
