// The tree controller: draws all vegetation of a world. Tree nodes hand
// their instances to it during the scene traversal; once a frame it draws
// every listed tree itself, grouped by model, with its three shaders,
// shared lighting, shared wind and the run time's levels of detail.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Core/krPrimeHashMap.h"
#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "SpeedTree/stTree.h"

class dispDev;
class lgtLight;
class sgActionCtrl;
class shdShader;
class stShadowSpriteCtrl;

// The optional settings of the controller.
struct stShadowSettings {
  i32 m_mode = 0;  // 0 none, 1 shadow sprites, 2 leaf shadow pass
  i32 m_width = 0;
  i32 m_height = 0;
};

enum stShadowMode : i32 {
  stSHADOW_NONE = 0,
  stSHADOW_SPRITES = 1,
  stSHADOW_LEAVES = 2,
};

class stCtrl : public krProcessInstance<stCtrl> {
 public:
  static constexpr u32 kRenderLists = 64;
  static const char* const kBranchVertexProgram;
  static const char* const kLeafVertexProgram;
  static const char* const kShadowPixelProgram;

  typedef krPrimeHashMap<krString, std::shared_ptr<stTree>, kgBankNameTraits, krMEMCAT_TREE> ModelMap;

  stCtrl(sgActionCtrl* actions, const krString& compositeTexture, const stShadowSettings* settings);
  virtual ~stCtrl();
  stCtrl(const stCtrl&) = delete;
  stCtrl& operator=(const stCtrl&) = delete;

  std::shared_ptr<stTree> CreateTree(const krString& fileName, f32 size, i32 seed);
  void AddToRenderList(stTree* tree);
  void ClearRenderLists();
  void SetDiffuse(f32 r, f32 g, f32 b, f32 a);
  void SetAmbient(f32 r, f32 g, f32 b, f32 a);
  void SetLightScale(f32 scale);
  void UpdateLighting(bool applyDeviceStates);
  void SetTime(f32 milliseconds);
  static void SetLodRange(f32 maximum, f32 minimum);
  void SetCompositeTexture(const krString& fileName);
  void Render(bool computeLod, u32 pass);

  // The key of a model: the file's path, lower-cased, with the seed and the size.
  static krString MakeModelKey(const krString& fileName, i32 seed, f32 size);
  // A new shader named like every shader of the bank made in code.
  static std::shared_ptr<shdShader> NewShader(dispDev* cache);
  // Resets the wind state that every controller shares.
  static void ResetWind();

  const kmMatrix4& GetWindMatrix(u32 i) const { return m_windMatrices[i]; }
  const std::vector<stTree*>& GetRenderList(u32 i) const { return m_renderLists[i]; }
  u32 GetModelCount() const { return m_models.GetCount(); }
  const kgTexturePtr& GetCompositeTexture() const { return m_compositeTexture; }
  const f32* GetDiffuse() const { return m_diffuse; }
  const f32* GetAmbient() const { return m_ambient; }
  const std::shared_ptr<lgtLight>& GetSunLight() const { return m_sunLight; }
  stShadowSpriteCtrl* GetShadowSprites() const { return m_shadowSprites.get(); }
  i32 GetShadowMode() const { return m_shadowMode; }
  const std::shared_ptr<shdShader>& GetBranchShader() const { return m_branchShader; }
  const std::shared_ptr<shdShader>& GetLeafShader() const { return m_leafShader; }
  const std::shared_ptr<shdShader>& GetBillboardShader() const { return m_billboardShader; }

  // The controller whose hidden flag the cull callback reads.
  static stCtrl* GetCurrent() { return GetInstance(); }

  f32 m_nearLodFactor = 5.f;
  f32 m_farLodFactor = 50.f;
  bool m_bHidden = false;
  f32 m_windStrength = 0.3f;
  f32 m_windAngle = 0.f;

 private:
  void UpdateWind(f32 seconds);
  void BuildBranchShader();
  void BuildLeafShader();
  void BuildBillboardShader();
  void DrawBranchesAndFronds(const std::vector<stTree*>& list, u32 pass);
  void DrawLeaves(const std::vector<stTree*>& list, u32 pass);
  void DrawBillboards(const std::vector<stTree*>& list);
  void SetShadowDistance(const stTree* tree, u32 pass);
  bool FloatDepthShadows() const;

  std::shared_ptr<lgtLight> m_sunLight;
  kmPnt3<float> m_lightDirection{0.707f, 0.f, 0.707f};
  f32 m_diffuse[4] = {1, 1, 1, 1};
  f32 m_ambient[4] = {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 1};
  f32 m_specular[4] = {1, 1, 1, 1};
  f32 m_lightScale = 1.f;
  i32 m_shadowMode = stSHADOW_NONE;
  i32 m_selfShadowWidth = 0;
  i32 m_selfShadowHeight = 0;
  kmMatrix4 m_windMatrices[4];
  kgTexturePtr m_compositeTexture;
  std::shared_ptr<shdShader> m_branchShader;
  std::shared_ptr<shdShader> m_leafShader;
  std::shared_ptr<shdShader> m_billboardShader;
  ModelMap m_models;
  std::array<std::vector<stTree*>, kRenderLists> m_renderLists;
  std::shared_ptr<stShadowSpriteCtrl> m_shadowSprites;
  bool m_bReportedFullLists = false;
};
