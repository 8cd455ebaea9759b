// The shared image helpers: colour texts that name constant-colour
// textures, image descriptions (with their ".info" side files), scratch
// surfaces from image files, colour and alpha combination, the D3DX file
// format of a file name, the shadow-map border mask and render-target
// switching. The engine's screen shots, back-buffer copies and texture
// preloading (operations of kgEngineDx) live in kgUtils.cpp as well.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgSurface.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class krStreamBin;

// Each byte of a colour stored as bytes blue, green, red, alpha, / 255.
D3DCOLORVALUE kgColorToFloat4(u32 colour);

namespace kgUtils {

// "@ r g b a", the bytes of the colour as decimal numbers.
void ColorToText(u32 colour, krString& text);
// Each component limited to [0, 1], times 255 and truncated, then as
// ColorToText.
void FloatColorToText(f32 r, f32 g, f32 b, f32 a, krString& text);
bool IsColorText(const krString& text);
// "@r g b a": the four numbers after the '@' into red, green, blue and
// alpha of the colour (each kept to its low byte); numbers that are missing
// leave their byte.
void ParseColorText(u32& colour, const krString& text);

// The description from file + ".info" when that is a sound side file (28
// bytes: width, height, depth, mip levels, format, resource type, file
// format), else from the file's data. A side file that cannot be opened, or
// is short, long or describes no image, is reported on the file channel and
// the image file itself answers. False when neither gives one.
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

// The texture "ShadowMapBorderMask_<size>_<inner hex>_<border hex>" of the
// texture manager, made on first request: size x size A8R8G8B8, the outer
// rows and columns in the border colour, the rest in the inner colour.
// Null without a texture manager or for size 0.
kgTexturePtr GetShadowMapBorderMask(u32 size, u32 inner, u32 border);
// Level 0 of the texture becomes the engine device's render target of that
// index; false when it cannot.
bool SetRenderTargetTexture(u32 index, IDirect3DTexture9* texture);

}  // namespace kgUtils
