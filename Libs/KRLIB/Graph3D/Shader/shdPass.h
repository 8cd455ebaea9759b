// One drawing of a batch under one fixed device configuration: the states it
// overrides, its texture stages (the position of a stage is the texture stage
// it is applied to), its material, and optional pixel and vertex programs.
// Passes are made in code; applying one goes through the state cache.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/Shader/shdMaterial.h"
#include "Graph3D/Shader/shdStateSet.h"

class dispDev;
class shdAsmVertexShader;
class shdPixelShader;
class shdPixelShaderBank;
class shdStage;

class shdPass {
 public:
  typedef std::vector<std::shared_ptr<shdStage>> StageList;

  // Enabled, default material, no programs, no stages; every texture stage
  // below the device's simultaneous textures reads texture-coordinate set 0.
  explicit shdPass(dispDev* cache);
  virtual ~shdPass();
  shdPass(const shdPass&) = delete;
  shdPass& operator=(const shdPass&) = delete;

  bool IsEnabled() const { return m_enabled != 0; }
  void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }

  shdStateSet& GetStateSet() { return m_states; }
  const shdStateSet& GetStateSet() const { return m_states; }
  void SetRenderState(u32 state, u32 value) { m_states.SetRenderState(state, value); }
  void SetTextureStageState(u32 stage, u32 type, u32 value) { m_states.SetTextureStageState(stage, type, value); }
  void SetSamplerState(u32 sampler, u32 type, u32 value) { m_states.SetSamplerState(sampler, type, value); }

  // Source blend (19) then destination blend (20).
  void SetBlend(u32 source, u32 destination);
  // Colour operation, arguments 1, 2 and 0 of a stage, in that order.
  void SetColorOp(u32 stage, u32 argument1, u32 operation, u32 argument2, u32 argument0);
  void SetAlphaOp(u32 stage, u32 argument1, u32 operation, u32 argument2, u32 argument0);
  // Colour write enable from the letters r, g, b, a in any case.
  void SetColorWriteMask(const char* text);
  // Stage i reads texture-coordinate set i.
  void SetDefaultTexCoordIndices();

  // The program registered under the name (compared without regard to case)
  // in the engine's pixel-shader bank; on a miss one is assembled from the
  // text and registered. The first text registered under a name wins.
  void SetPixelShaderByName(const char* name, const char* programText);
  void SetPixelShaderByName(shdPixelShaderBank* bank, const char* name, const char* programText);
  // A new vertex program from the text on every call.
  void SetVertexShader(const char* programText);
  const std::shared_ptr<shdPixelShader>& GetPixelShader() const { return m_pixelShader; }
  const std::shared_ptr<shdAsmVertexShader>& GetVertexShader() const { return m_vertexShader; }

  StageList& GetStages() { return m_stages; }
  const StageList& GetStages() const { return m_stages; }
  u32 GetStageCount() const { return static_cast<u32>(m_stages.size()); }
  // Callers keep the index below the stage count.
  const std::shared_ptr<shdStage>& GetStage(u32 index) const { return m_stages[index]; }

  shdMaterial& GetMaterial() { return m_material; }
  const shdMaterial& GetMaterial() const { return m_material; }

  // The state set only, through the state cache.
  void ApplyStates();
  void ApplyMaterial();
  // States, material, pixel and vertex programs (none when the pass has
  // none), then each stage on the texture stage of its position.
  void Apply();

  // States, stages (new stages sharing the textures), material with the
  // values that follow it, and the programs (shared). The enabled flag stays.
  void CopyFrom(const shdPass& other);
  // "Stage i :    " and the stage's dump, for every stage.
  void DumpStages(krString& out) const;

  dispDev* GetCache() const { return m_pCache; }

 private:
  dispDev* m_pCache;
  shdStateSet m_states;
  StageList m_stages;
  shdMaterial m_material;
  // Values that travel with the material and that no pass operation reads.
  i32 m_materialValues[2] = {0, 0};
  krString m_materialName;
  i32 m_trailingValues[2] = {0, 0};
  std::shared_ptr<shdPixelShader> m_pixelShader;
  std::shared_ptr<shdAsmVertexShader> m_vertexShader;
  u8 m_enabled = 1;
};
