// A texture stage of a shader pass: the texture it binds, the movie frames
// it can switch among, its texture-coordinate mode and transform (whose value
// names the texture-coordinate channel: 1 at creation, -1 for none).
#pragma once

#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdUVXForm.h"

// What a stage's texture transform maps (its texture-coordinate mode).
enum : i32 {
  // Camera-space normals scaled into the texture square: a reflection
  // texture looked up by the normal.
  shdTEXCOORD_NORMAL_REFLECTION = 1,
  // Camera-space reflection vectors turned back into the world by the
  // inverse view rotation: a cube map's reflection.
  shdTEXCOORD_CUBE_REFLECTION = 7,
  // The stage's own UV transform.
  shdTEXCOORD_UV_TRANSFORM = 8,
};

class shdStage {
 public:
  shdStage() = default;
  virtual ~shdStage();
  shdStage(const shdStage&) = delete;
  shdStage& operator=(const shdStage&) = delete;

  const krString& GetName() const { return m_name; }
  void SetName(const char* name);
  i32 GetTexCoordMode() const { return m_texCoordMode; }
  void SetTexCoordMode(i32 mode) { m_texCoordMode = mode; }
  i32 GetUVChannel() const { return static_cast<i32>(m_uvXForm.m_value); }
  void SetUVChannel(i32 channel) { m_uvXForm.m_value = static_cast<u32>(channel); }
  const kgTexturePtr& GetTexture() const { return m_texture; }
  u32 GetFrameCount() const { return static_cast<u32>(m_frames.size()); }

  // Binds the texture (or none) to texture stage `stage` of the engine's
  // device and sets the stage's texture transform.
  void Apply(u32 stage);
  // The same on the given device (a pass applies its stages on the device it
  // was given).
  void Apply(IDirect3DDevice9* device, u32 stage);
  // The texture of a colour image and an alpha image, either of which may be
  // a colour constant "@ r g b a"; with no alpha name and a colour file, the
  // colour file alone. `levels` is the mip level count (0 = a full chain).
  void LoadTexture(const krString& colourName, const krString& alphaName, u32 levels);
  void LoadBumpMap(const krString& fileName, u32 levels);
  void LoadLuminanceAlpha(const krString& fileName, u32 levels);
  void LoadCubeTexture(const krStringArray& faces, u32 levels);
  // Frame i mixes (base + colour suffix i) with (base + alpha suffix i); a
  // frame past the alpha suffixes is the colour file made opaque.
  void LoadMovie(const krString& base, const krStringArray& colourSuffixes, const krStringArray& alphaSuffixes);
  void LoadMovieSharedAlpha(const krString& base, const krStringArray& colourSuffixes, const krString& alphaName);
  void LoadMovieSharedColour(const krString& base, const krString& colourName, const krStringArray& alphaSuffixes);
  void SelectFrame(u32 index);
  // Copies the name (unless the other's is empty), texture, frames (shared),
  // mode and transform.
  void CopyFrom(const shdStage& other);
  // Appends "Name : ", "Texture : ... Count : ", "UVXForm : " and "Movie : "
  // lines.
  void Dump(krString& out) const;

  // "1" or "0" for the flag.
  static void AppendFlag(krString& text, bool flag);

  krString m_name;
  i32 m_texCoordMode = shdTEXCOORD_UV_TRANSFORM;
  shdUVXForm m_uvXForm;
  kgTexturePtr m_texture;
  std::vector<kgTexturePtr> m_frames;
};
