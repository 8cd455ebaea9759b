// Tree textures made from images: the composite leaf and frond texture,
// whose image carries its own mip levels side by side, and a tree's
// self-shadow mask. Both answer from the texture manager's map, then its
// DDS cache, and build from the image only when neither has them.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class stCompositeTextureLoader {
 public:
  // Level count of a composite texture of the given height: 0 up to 1,
  // else the smallest L with 2^L >= height.
  static u32 LevelCount(u32 height);
  // The map key of an image: its path without extension, so that images of
  // the same name in different folders stay apart.
  static krString MapKey(const krString& fileName);

  // A DXT5 texture half as wide as the image, its levels cut from the
  // image's side-by-side mips (columns and rows wrap around the image).
  static kgTexturePtr Load(const krString& fileName);
  // A DXT1 mask of the image's content: cropped to what differs from the
  // first pixel, thresholded, inverted and scaled to width x height.
  static kgTexturePtr LoadSized(const krString& fileName, i32 width, i32 height);
};
