// The water effect: the terrain's water sheet and scene meshes whose
// material is water. Shader water runs one pass of the water effect file
// with a bump map, an environment cube and a colour; reduced water runs two
// fixed-function passes whose texture coordinates come from the position.
#pragma once

#include <memory>

#include "Graph3D/Fx/fxRenderTarget.h"
#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;
struct shdLoadContext;
class tcWaterModule;

class shdFXWater : public shdFXShader {
 public:
  static constexpr u32 kWaterPassMask = 2;
  static constexpr u32 kReducedFactor2 = 0x96969696u;

  explicit shdFXWater(dispDev* cache);
  ~shdFXWater() override;

  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  // "t1" below pixel shaders 1.1 or when reduced, else "t0".
  void SelectTechnique() override;
  void FindStandardParameters() override;
  void SetStandardParameters(u32 passIndex) override;
  // The effect file (no macros), the water pass mask and the passes of the
  // chosen path. The mesh is not read here: the water sheet has its own
  // buffer.
  virtual bool Setup(const char* path, bool reduced);
  // A scene mesh's water: its own declaration and buffers from the batch,
  // then as above.
  bool SetupMesh(const shdLoadContext* context, const char* path, bool reduced);
  // The water loader's hooks: scene materials named as water get this
  // effect.
  static void InstallLoaderHooks();

  // The native programs the water effect file names.
  static void RegisterPrograms();

  void SetBumpTexture(const fxRenderTargetPtr& target) { m_bump = target; }
  const fxRenderTargetPtr& GetBumpTexture() const { return m_bump; }
  void SetCubeTexture(const std::shared_ptr<kgTextureDx>& texture) { m_cube = texture; }
  void SetWaterColor(const f32 rgba[4]);
  const f32* GetWaterColor() const { return m_color; }
  bool IsReduced() const;
  // The water module whose textures and offsets the reduced passes use.
  void SetWaterModule(const tcWaterModule* module) { m_pModule = module; }

 private:
  void BuildPasses();

  D3DXHANDLE m_hWaterWorldViewProj = nullptr;
  D3DXHANDLE m_hWaterWorld = nullptr;
  fxRenderTargetPtr m_bump;
  std::shared_ptr<kgTextureDx> m_cube;
  u8 m_bReduced = 0;
  f32 m_color[4] = {0.f, 0.f, 0.f, 0.f};
  const tcWaterModule* m_pModule = nullptr;
};
