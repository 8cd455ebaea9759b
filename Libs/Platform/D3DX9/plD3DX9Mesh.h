// The D3DX 9 vertex-format helpers the engine calls.
#pragma once

#include "D3D9/plD3D9Types.h"

// The FVF code equal to a declaration ended by the end element: the
// elements on stream 0 with the default method, packed in FVF order
// (position, blend weights and indices, normal, point size, diffuse,
// specular, texture sets 0, 1, ...). D3DERR_INVALIDCALL, with *fvf 0, for any
// other declaration.
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf);
