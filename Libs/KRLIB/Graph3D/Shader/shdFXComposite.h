// The composite effect shader: a blend of two neighbouring textures of a
// list of up to eight, picked by a blend position between 0 and 1 that the
// draw context's value plug-in gives at every Begin. Composite materials
// build it from their diffuse composite map (paired with the opacity
// composite map when there is one); mesh groups set its list directly.
#pragma once

#include <array>
#include <memory>

#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdFXShader.h"
#include "Graph3D/Shader/shdLoader.h"

class shdStdmat;
struct shdLoadContext;

class shdFXComposite : public shdFXShader {
 public:
  static constexpr u32 kMaxTextures = 8;
  static constexpr const char* kEffectPath = "Data/Shader/Composite.fx";

  // Which textures a blend position shows and the weight of the second.
  struct Blend {
    i32 first = 0;
    i32 second = 0;
    f32 coeff = 0.f;
  };

  explicit shdFXComposite(dispDev* stateCache);
  ~shdFXComposite() override;

  std::shared_ptr<shdShader> Create() const override;
  u32 Begin(const sgDrawContext* context) override;
  void CopyFrom(const shdShader& other) override;
  void Dump(krString& out) const override;
  void SelectTechnique() override;
  void FindStandardParameters() override;
  void SetStandardParameters(u32 passIndex) override;
  // The pass, the textures of the material's composite maps from the folder,
  // then the effect; false when the effect cannot be used.
  virtual bool Build(const shdStdmat& material, const shdLoadContext* context, const char* effectPath,
                     const krString& folder, const D3DXMACRO* macros);

  void ClearTextures();
  // False (and nothing stored) once the list is full.
  bool AddTexture(const kgTexturePtr& texture);
  u32 GetTextureCount() const { return m_textureCount; }
  const kgTexturePtr& GetTexture(u32 index) const { return m_textures[index]; }
  f32 GetBlendPosition() const { return m_blendPosition; }
  void SetBlendPosition(f32 position) { m_blendPosition = position; }
  const f32* GetSelfIllum() const { return m_selfIllum; }

  // The pair and weight of a position for a list of `count` textures; the
  // position is held to 0..1 and an empty list shows nothing (first -1).
  static Blend ComputeBlend(u32 count, f32 position);

 private:
  enum Handle {
    kWorldViewProj,
    kDiffTex0,
    kDiffTex1,
    kCoeff,
    kAmbient,
    kSelfIllum,
    kLightPosObjSpace,
    kLightColor,
    kHandleCount
  };

  std::array<D3DXHANDLE, kHandleCount> m_handles{};
  std::array<kgTexturePtr, kMaxTextures> m_textures;
  u32 m_textureCount = 0;
  f32 m_blendPosition = 0.f;
  f32 m_selfIllum[4] = {0.f, 0.f, 0.f, 0.f};
  bool m_bOutOfRangeReported = false;
};

// Builds a composite shader for every material whose diffuse slot holds a
// composite map, on any device.
class shdCompositeLoader : public shdLoader {
 public:
  explicit shdCompositeLoader(dispDev* device) : shdLoader(device) {}
  std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext* context) override;
  bool IsAdditional(const char*) override { return false; }
};
