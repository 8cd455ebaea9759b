// Not built yet: the stage's texture loaders and texture binding, its movie
// frames and its texture-coordinate transform record (offsets, scales,
// rotation), which come with the texture manager.
// One texture stage of a shader pass: a name, a texture-coordinate mode, the
// texture-coordinate channel its transform names (1 at creation, -1 for
// none), and the texture it binds (none here, so applying the stage unbinds
// the texture of its stage).
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

class kgTextureDx;

class shdStage {
 public:
  shdStage() = default;
  virtual ~shdStage() = default;
  shdStage(const shdStage&) = delete;
  shdStage& operator=(const shdStage&) = delete;

  const krString& GetName() const { return m_name; }
  void SetName(const char* name);
  i32 GetTexCoordMode() const { return m_texCoordMode; }
  void SetTexCoordMode(i32 mode) { m_texCoordMode = mode; }
  i32 GetUVChannel() const { return m_uvChannel; }
  void SetUVChannel(i32 channel) { m_uvChannel = channel; }
  const std::shared_ptr<kgTextureDx>& GetTexture() const { return m_texture; }
  u32 GetFrameCount() const { return static_cast<u32>(m_frames.size()); }

  // Copies the name (unless the other's is empty), mode, channel, texture
  // and frames (shared).
  void CopyFrom(const shdStage& other);
  // Binds the stage's texture to texture stage `stage` of the device.
  void Apply(IDirect3DDevice9* device, u32 stage) const;
  // Appends "Name : ", "Texture : ... Count : ", "UVXForm : " and "Movie : "
  // lines.
  void Dump(krString& out) const;

 private:
  krString m_name;
  i32 m_texCoordMode = 8;
  i32 m_uvChannel = 1;
  std::shared_ptr<kgTextureDx> m_texture;
  std::vector<std::shared_ptr<kgTextureDx>> m_frames;
};
