// Image files into scratch surfaces.
#pragma once

#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgSurface.h"

class krStreamBin;

namespace kgTextureUtils {

// A scratch surface of the description's size and format with the file
// loaded into it (triangle filter); the file is read when no stream is
// given. Null when the surface cannot be made or the file not read.
kgSurfacePtr LoadSurface(const char* fileName, krStreamBin* stream, const D3DXIMAGE_INFO& info);
// The same in the file's own size and format.
kgSurfacePtr LoadSurfaceFromFile(const char* fileName);

}  // namespace kgTextureUtils
