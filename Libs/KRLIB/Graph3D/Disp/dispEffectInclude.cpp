#include "Graph3D/Disp/dispEffectInclude.h"

HRESULT dispEffectInclude::Open(D3DXINCLUDE_TYPE, LPCSTR, const void*, const void** data, UINT* bytes) {
  if (data) *data = nullptr;
  if (bytes) *bytes = 0;
  return E_NOTIMPL;
}

HRESULT dispEffectInclude::Close(const void*) { return E_NOTIMPL; }
