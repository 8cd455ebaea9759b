// Not built yet: colour texts written from colours, the shadow-map border
// mask, render-target switching, texture preloading, screen shots and the
// back-buffer copy.
// The shared image helpers the textures use: colour texts, image
// descriptions (with their ".info" side files), scratch surfaces from image
// files and the D3DX file format of a file name.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgSurface.h"

class krStreamBin;

namespace kgUtils {

bool IsColorText(const krString& text);
// "@r g b a": the four numbers after the '@' into red, green, blue and
// alpha of the colour; numbers that are missing leave their byte.
void ParseColorText(u32& colour, const krString& text);

// The description from file + ".info" when that exists (28 bytes), else
// from the file's data. False when neither gives one.
bool GetImageInfo(const char* fileName, D3DXIMAGE_INFO* info);
bool GetImageInfoFromStream(krStreamBin& stream, D3DXIMAGE_INFO* info);
// A scratch surface of that size and format with the stream's image file
// loaded into it; null when it cannot be made.
kgSurfacePtr CreateSurfaceFromStream(krStreamBin& stream, u32 width, u32 height, D3DFORMAT format);
// A scratch A8R8G8B8 surface: colour from the colour source, alpha from
// the red of the alpha source; either source may be a colour text.
kgSurfacePtr CombineColorAndAlpha(const krString& colour, const krString& alpha, u32 width, u32 height);
// The D3DX file format of the path's extension; 0x7FFFFFFF for others.
u32 GetImageFileFormat(const krString& path);

}  // namespace kgUtils
