// The graphic options: the quality levels and coefficient groups read from
// "Data/Config/GraphicOption.ini" at start, the texture manager's quality
// (cache folder and size scale) with a push/pop stack, the per-frame
// level-of-detail pass (one frame in four) and culling pass over the scene
// with the active camera's view volume, the "Fixed Camera" switch that
// freezes that volume, and the numbered screenshots.
#pragma once

#include <deque>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "GeneralController/genQualitySettings.h"
#include "Math/kmFrustum.h"

struct genEventArgs;
class kgTextureCtrl;

// The scene passes of the world's render engine, given by the owner of the
// placed objects when it starts and withdrawn when it stops.
class genScenePasses {
 public:
  virtual ~genScenePasses() = default;
  virtual void SelectLod(const kmPnt3<float>& eye, f32 coeff) = 0;
  virtual void Cull(const kmFrustum& volume) = 0;
};

class genModuleOptionGraph : public wdModuleBase {
 public:
  static constexpr const char* kOptionFile = "Data/Config/GraphicOption.ini";
  static constexpr const char* kScreenShotRoot = "../ScreenShot";
  static constexpr i32 kCoeffLevels = 4;
  static constexpr i32 kMinTextureSide = 32;
  static constexpr i32 kCompressedFormats = 2;

  explicit genModuleOptionGraph(wdControllerBase* controller);
  ~genModuleOptionGraph() override;

  void m_vIgnite(const char* name) override;
  // The next prepare-render pass runs the level-of-detail pass.
  void m_vReset() override { LodFrameCounter = -1; }
  void m_vPrepareRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "genModuleOptionGraph"; }

  i32 GetGeometryQuality() const { return QualitySettings.Geometry; }
  f32 GetTextureCoeff() const { return m_textureCoeff[CoeffIndex(QualitySettings.Texture)]; }
  f32 GetLODCoeff() const { return m_lodCoeff[CoeffIndex(QualitySettings.LOD)]; }
  f32 GetTreeGeometryNearCoeff() const { return m_treeGeometryNearCoeff[CoeffIndex(QualitySettings.TreeGeometry)]; }
  f32 GetTreeLODCoeff() const { return m_treeLodCoeff[CoeffIndex(QualitySettings.TreeLOD)]; }
  i32 GetTreeTextureQuality() const { return QualitySettings.TreeTexture; }
  f32 GetShadowMapSize() const { return m_shadowMapSize[CoeffIndex(QualitySettings.Shadow)]; }
  i32 GetWaterQuality() const { return QualitySettings.Water; }
  i32 GetLandscapeTextureQuality() const { return QualitySettings.LandscapeTexture; }

  // The texture manager's cache folder for a quality: high, medium, low, or
  // none for 3; the previous quality is returned.
  i32 SetTextureQuality(i32 quality);
  // Around a block of texture loading: the quality and a copy of the
  // manager's settings with the quality's fixed size factor; the pop gives
  // both back.
  void PushTextureQuality(i32 quality);
  void PopTextureQuality();
  i32 GetTextureQuality() const { return m_textureQuality; }
  u32 GetTextureQualityDepth() const { return static_cast<u32>(m_qualityStack.size()); }

  // When the option file is missing on disk, its ".sav" copy takes its place.
  void RestoreOptionFile();
  // The options of a loaded file (Ignite's steps 7 to 11).
  void ReadOptions(krINI& ini);

  static void TakeSnapShot(const genEventArgs& args, void* object);
  void TakeSnapShot();
  // The debug items' callbacks: the statistics display and the fixed camera.
  static void OnFrameRateItem(bool checked);
  void OnFixedCameraItem(bool checked) { FixedCamera = checked ? 1 : 0; }
  static bool IsFrameRateShown() { return s_bFrameRate; }
  static u32 GetScreenShotCount() { return s_screenShotCount; }
  static const krString& GetScreenShotFolder() { return s_screenShotFolder; }
  static const krString& GetLastScreenShotName() { return s_lastScreenShot; }
  // A new run of screenshots: the next one chooses a fresh folder.
  static void ResetScreenShots();

  // Given by the sector graph module; null: no scene.
  static void SetScenePasses(genScenePasses* passes) { s_pScenePasses = passes; }
  static genScenePasses* GetScenePasses() { return s_pScenePasses; }
  // Whether the second viewport is shown now; given by its owner.
  typedef bool (*ViewportQuery)();
  static void SetSecondViewportQuery(ViewportQuery query) { s_pSecondViewport = query; }
  static ViewportQuery GetSecondViewportQuery() { return s_pSecondViewport; }
  // The texture manager the module sets; the engine's when none is given.
  void SetTextureCtrl(kgTextureCtrl* ctrl) { m_pTextureCtrl = ctrl; }

  kmFrustum* Frustum = nullptr;
  u8 FixedCamera = 0;
  i32 LodFrameCounter = 0;
  genQualitySettings QualitySettings;

  // The frame counter, kept by the world's load step under its older name.
  void SetFrameCounter(i32 counter) { LodFrameCounter = counter; }
  i32 GetFrameCounter() const { return LodFrameCounter; }
  u32 GetLodPassCount() const { return m_lodPasses; }

 private:
  // A level outside 0..3 (a letter the groups have no entry for) uses the
  // entry of level 3, the level of a missing key.
  static i32 CoeffIndex(i32 level) { return level >= 0 && level < kCoeffLevels ? level : genQualitySettings::kDefault; }
  kgTextureCtrl* TextureCtrl() const;
  void CreateCurrentCacheFolder() const;
  // zeroAllowed: a 0 is a setting of its own (no shadow map), not a bad number.
  static void ReadCoeffGroup(krINI& ini, const char* key, f32 (&group)[kCoeffLevels], bool zeroAllowed = false);

  i32 m_textureQuality = 0;
  std::deque<i32> m_qualityStack;
  f32 m_textureCoeff[kCoeffLevels];
  f32 m_lodCoeff[kCoeffLevels];
  f32 m_treeGeometryNearCoeff[kCoeffLevels];
  f32 m_treeLodCoeff[kCoeffLevels];
  f32 m_shadowMapSize[kCoeffLevels];
  kgTextureCtrl* m_pTextureCtrl = nullptr;
  u32 m_lodPasses = 0;

  static bool s_bFrameRate;
  static krString s_screenShotFolder;
  static krString s_lastScreenShot;
  static bool s_bFirstScreenShot;
  static u32 s_screenShotCount;
  static genScenePasses* s_pScenePasses;
  static ViewportQuery s_pSecondViewport;
};
