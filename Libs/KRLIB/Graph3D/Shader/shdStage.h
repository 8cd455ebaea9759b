// Not built yet: the stage's main texture loader (colour and alpha images
// or colour constants) and its text dump.
// A texture stage of a shader pass: the texture it binds, the movie frames
// it can switch among, its texture-coordinate mode and transform.
#pragma once

#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdUVXForm.h"

class shdStage {
 public:
  shdStage() = default;
  virtual ~shdStage();
  shdStage(const shdStage&) = delete;
  shdStage& operator=(const shdStage&) = delete;

  // Binds the texture (or none) and sets the stage's texture transform.
  void Apply(u32 stage);
  void LoadBumpMap(const krString& fileName, u32 levels);
  void LoadLuminanceAlpha(const krString& fileName, u32 levels);
  void LoadCubeTexture(const krStringArray& faces, u32 levels);
  // Frame i mixes (base + colour suffix i) with (base + alpha suffix i); a
  // frame past the alpha suffixes is the colour file made opaque.
  void LoadMovie(const krString& base, const krStringArray& colourSuffixes, const krStringArray& alphaSuffixes);
  void LoadMovieSharedAlpha(const krString& base, const krStringArray& colourSuffixes, const krString& alphaName);
  void LoadMovieSharedColour(const krString& base, const krString& colourName, const krStringArray& alphaSuffixes);
  void SelectFrame(u32 index);
  void CopyFrom(const shdStage& other);

  // "1" or "0" for the flag.
  static void AppendFlag(krString& text, bool flag);

  krString m_name;
  i32 m_texCoordMode = 8;
  shdUVXForm m_uvXForm;
  kgTexturePtr m_texture;
  std::vector<kgTexturePtr> m_frames;
};
