// The particle render shader: the sprite texture (one image, or the frames
// of an animation packed into one texture page), the texture coordinates of
// each frame, the colour ramp over a particle's life and a fixed-function
// shader of one or two passes blended by the material's transparency mode
// and the system's shader flag. It is made from the standard material that
// lies beside the particle data, and shared through the engine's bank.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class shdShader;
class shdStdmat;

// Colour over a particle's life: 32-bit ARGB entries (bytes blue, green,
// red, alpha), at least one.
class sysColorRamp {
 public:
  sysColorRamp() : m_colors(1, 0xFFFFFFFFu) {}
  virtual ~sysColorRamp() = default;

  // From the pixels of the two ramp images (either name may be empty; see
  // the source for the mixing). A missing or unreadable image counts as none.
  void Build(const krString& colourImage, const krString& alphaImage);
  // The same from pixels already in memory (32-bit ARGB, null for none).
  void Build(const u32* colour, u32 colourCount, const u32* alpha, u32 alphaCount);

  // t clamped to [0, 0.99] (a value that is no number gives 0); the entry at
  // trunc(count x t).
  u32 Sample(f32 t) const;
  u32 GetCount() const { return static_cast<u32>(m_colors.size()); }
  const std::vector<u32>& GetColors() const { return m_colors; }

 private:
  std::vector<u32> m_colors;
};

// The texture coordinates of a particle's triangle in one frame, corner by
// corner.
struct sysFrame {
  f32 uv[3][2];
};

class sysFRShader {
 public:
  // Alpha test reference and the texture factor before SetAlpha.
  static constexpr u32 kAlphaRef = 4;
  static constexpr u32 kMaxFrameSide = 512;
  // More frames than a page can hold at their smallest are refused.
  static constexpr u32 kMaxFrames = 4096;

  // Builds everything from the material "<folder>/Shaders/<file name>.stdmat"
  // of the path, with its textures in "<folder>/Textures/".
  sysFRShader(const krString& path, u8 shaderFlag);
  virtual ~sysFRShader();
  sysFRShader(const sysFRShader&) = delete;
  sysFRShader& operator=(const sysFRShader&) = delete;

  // The texture factor (alpha repeated in all four bytes) of every pass.
  void SetAlpha(u8 alpha);
  bool HasPhase(u32 mask) const;
  u32 GetPassCount() const;
  // The pass, then the sprite texture on stage 0 and the mask on stage 1.
  void ActivatePass(u32 index);

  const sysColorRamp& GetColorRamp() const { return *m_colorRamp; }
  const std::vector<sysFrame>& GetFrames() const { return m_frames; }
  shdShader* GetShader() const { return m_shader.get(); }
  const kgTexturePtr& GetSpriteTexture() const { return m_spriteTexture; }
  const kgTexturePtr& GetMaskTexture() const { return m_maskTexture; }

 private:
  void BuildSprite(const shdStdmat& material, const krString& textureFolder);
  void BuildPasses(u32 transparency, u8 shaderFlag);

  std::unique_ptr<shdShader> m_shader;
  kgTexturePtr m_maskTexture;
  kgTexturePtr m_spriteTexture;
  std::unique_ptr<sysColorRamp> m_colorRamp;
  std::vector<sysFrame> m_frames;
};

// The engine's particle-render-shader bank, keyed by the upper-cased path.
class sysFRShaderBank : public kgBank<sysFRShader> {
 public:
  sysFRShaderBank() : kgBank<sysFRShader>("nFRShad") {}
  // The shader of the path; a miss builds one with this flag. The flag is no
  // part of the key: a later request with another flag gets the first one.
  std::shared_ptr<sysFRShader> Get(const krString& path, u8 shaderFlag, u32 unused);
};
