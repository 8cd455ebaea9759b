// DirectDraw 7 as far as the engine uses it: the video-memory figures of the
// configured machine (plD3D9Config.h).
#pragma once

#include "Win32/plCom.h"

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  union {
    DWORD dwCaps4;
    DWORD dwVolumeDepth;
  };
};
typedef DDSCAPS2* LPDDSCAPS2;

constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDCAPS = MAKE_HRESULT(1, 0x876, 100);

constexpr IID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

struct IDirectDraw7 : IUnknown {
  // Total and free bytes of the memory the caps name: local video memory,
  // non-local (AGP) video memory, or texture memory.
  virtual HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, DWORD* total, DWORD* free) = 0;
};
typedef IDirectDraw7* LPDIRECTDRAW7;

// Creates the DirectDraw object of the primary display; iid must be
// IID_IDirectDraw7.
HRESULT DirectDrawCreateEx(GUID* guid, void** directDraw, REFIID iid, IUnknown* outer);
