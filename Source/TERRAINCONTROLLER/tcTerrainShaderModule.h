// The terrain's shader module: the texture set in use and its layers, one
// pair of byte weight maps per soil layer, the drawing patches, the terrain
// effects and the passes that draw with them. Its situation entry keeps the
// set and the weight maps, so a loaded level shows the blending it was
// saved with.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "FrameworkBase/wdModuleBase.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcTerrainDraw.h"
#include "TERRAINCONTROLLER/tcTerrainMinimap.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"

class kgImageClass;
class kgTextureDx;
class kmFrustum;
class lgtLight;
class sgDrawContext;
class shdFXInfluence;
class shdFXShadow;
class shdFXTerrain;
class shdFXTerritory;
class tcTerrainController;

// Map A (blend between a layer's two textures) and map B (its coverage),
// one byte per sample in the soil map's layout.
struct tcWeightMapPair {
  std::vector<u8> MixMap;
  std::vector<u8> WeightMap;
};

enum tcTexturingMode : i32 {
  tcTEXTURING_NORMAL = 0,
  tcTEXTURING_IGNITING = 1,
  tcTEXTURING_LOADING = 2,
};

// The fog colour as the device takes it: ARGB bytes, each 255 from 1 up,
// 0 from 0 down, else rounded.
u32 tcPackFogColour(const f32 rgba[4]);

class tcTerrainShaderModule : public wdModuleBase {
 public:
  static constexpr u32 kVersion = 4;
  static constexpr u32 kWeightBlockVersion = 1;
  static constexpr u32 kSetCount = 3;
  static constexpr u32 kMaxPairs = 4;
  static constexpr u32 kObsoletePatchBytes = 404;
  static constexpr u32 kSpecialLayers = 3;

  explicit tcTerrainShaderModule(tcTerrainController* controller);
  ~tcTerrainShaderModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override {}
  void m_vRender() override { RenderTerrain(); }
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "tcTerrainShaderModule"; }
  virtual void OnReset(i32 value) { (void)value; }

  void SF_InitResetTerrain(f32* cellSize, f32* heightScale, u32* patchesX, u32* patchesY);
  void LoadTextureSet();
  // Rebuilds set, weight maps and patches; with a stream, the weight block
  // is read from it.
  void ResetTerrain(krStreamIO* stream = nullptr);
  // Rebuilds the layers and patches with the given texture set, the
  // default one (0) without.
  void RebuildTerrain(const i32* set);
  bool FinishIgnite();
  // Every patch's layers built again; the weights of each soil layer are
  // made once for the whole map first (in the normal texturing mode).
  void BuildAllPatchLayers();
  void RebuildPatchesIn(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RefreshPatchLayersIn(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RefreshPatchVariantsIn(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RefreshTerritoryIn(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RefreshTerritory();
  // The weight maps of a soil layer; null for any other index.
  tcWeightMapPair* GetWeightMaps(u32 layerIndex) const;
  u32 CountLayersOfKind(i32 groundKind) const;
  void CollectLayersOfKind(u8 groundCode, std::vector<tcTerrainShaderBase*>& out) const;
  // The texture sets of a soil type (1 to 6), each a soil layer with its two
  // variant images, appended in layer order.
  void GetTextureSetsOfSoil(i32 soilType, std::vector<tcTerrainSoilShader*>& out) const;
  // The vertex normal at column x and patch row y (counted from the top).
  void ComputeVertexNormal(const u16* samples, f32 heightScale, u32 x, u32 y, kmPnt3<f32>& normal) const;
  void AllocateWeightMaps();
  void ClearWeightMaps();
  // The weight block, both directions; reading, false when it was refused.
  bool SerializeWeightMaps(krStreamIO* stream);
  // The menu item "Terrain set n".
  void OnSetMenu(u32 set);

  // Passes.
  void RenderTerrain();
  void RenderOverlay();
  void RenderShadowPass();
  // What the ground's shadow pass takes from the scene: the draw context
  // whose shadow source the shadow effect reads (its ready flag set by the
  // source) and the light the map was drawn from. The scene registry
  // registers it; false without a scene.
  typedef bool (*ShadowReceiverSource)(const sgDrawContext** context, std::shared_ptr<lgtLight>* light);
  static void SetShadowReceiverSource(ShadowReceiverSource source);
  // The graphic options' culling frustum; none culls nothing.
  static const kmFrustum* GetCullingFrustum();

  i32 GetTexturingMode() const { return m_texturingMode; }
  // While every patch builds its layers, the whole map's weights are made
  // already: the patches' layers take them as they stand.
  bool AreWeightsMade() const { return m_bWeightsMade != 0; }
  void SetTexturingMode(i32 mode) { m_texturingMode = mode; }
  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  i32 GetTextureSet() const { return m_textureSet; }
  void SetTextureSet(i32 set) { m_textureSet = set; }
  const std::vector<std::unique_ptr<tcTerrainShaderBase>>& GetLayers() const { return m_layers; }
  u32 GetLayerCount() const { return static_cast<u32>(m_layers.size()); }
  u32 GetSoilLayerCount() const { return m_layers.size() > kSpecialLayers ? GetLayerCount() - kSpecialLayers : 0; }
  const std::array<u8, 25>& GetFalloffKernel() const { return m_falloff; }
  u8 Falloff(i32 dx, i32 dy) const { return m_falloff[static_cast<u32>((dx + 2) * 5 + (dy + 2))]; }
  const std::vector<std::unique_ptr<tcTerrainPatch>>& GetPatches() const { return m_patches; }
  u32 GetWeightMapCount() const { return static_cast<u32>(m_weightMaps.size()); }
  kgVBDeclaration& GetDeclPositionNormal() { return m_declPositionNormal; }
  kgVBDeclaration& GetDeclColour() { return m_declColour; }
  kgVBDeclaration& GetDeclTerrain() { return m_declTerrain; }
  bool IsWireFrame() const { return m_wireFrame != 0; }
  void SetWireFrame(bool on) { m_wireFrame = on ? 1 : 0; }
  const std::vector<u32>& GetMinimapColours() const { return m_minimapColours; }
  u32 GetResourceColour() const { return m_resourceColour; }
  bool IsSoilMinimapDirty() const { return m_soilMinimapDirty != 0; }
  void SetSoilMinimapDirty(bool dirty) { m_soilMinimapDirty = dirty ? 1 : 0; }
  u8 GetSetMenuFlag(u32 set) const { return set < kSetCount ? m_setMenuFlags[set] : 0; }
  // The flag of the editor's menu item "Terrain set n" (n below kSetCount).
  u8* SetMenuFlag(u32 set) { return set < kSetCount ? &m_setMenuFlags[set] : nullptr; }
  shdFXTerrain* GetTerrainEffect() const { return m_terrainEffect.get(); }
  shdFXInfluence* GetInfluenceEffect() const { return m_influenceEffect.get(); }
  shdFXTerritory* GetTerritoryEffect() const { return m_territoryEffect.get(); }
  shdFXShadow* GetShadowEffect() const { return m_shadowEffect.get(); }
  void SetOverlayVisible(bool visible) { m_overlayVisible = visible ? 1 : 0; }

  // Minimaps and the overlay image.
  bool RefreshSoilMinimap();
  bool RefreshEntityMinimap();
  // The rectangle of samples under the world bounds of a placed or removed
  // object, to be repainted.
  void InvalidateEntityBounds(f32 minX, f32 minY, f32 maxX, f32 maxY);
  void InvalidateEntityMinimap();
  void SetOverlayImage(const kgImageClass& image);
  static f32 MinimapBrightness(u16 height, u16 waterLevel);
  static void SetMinimapCollector(tcMinimapCollector collector);
  const std::shared_ptr<kgTextureDx>& GetSoilMinimap() const { return m_soilMinimap; }
  const std::shared_ptr<kgTextureDx>& GetEntityMinimap() const { return m_entityMinimap; }
  const std::shared_ptr<kgTextureDx>& GetOverlayTexture() const { return m_overlayTexture; }
  const std::vector<tcCellRect>& GetDirtyRects() const { return m_dirtyRects; }
  bool IsOverlayVisible() const { return m_overlayVisible != 0; }
  tcTerrainController* GetTerrain() const { return m_pTerrain; }

 private:
  void BuildPatches();
  void DestroyPatches();
  void CreateEffects();
  void DeleteEffects();
  template <class F>
  void ForTouchedPatches(i32 minX, i32 minY, i32 maxX, i32 maxY, F&& f);

  tcTerrainController* m_pTerrain;
  i32 m_texturingMode = tcTEXTURING_NORMAL;
  u32 m_width = 0;
  u32 m_height = 0;
  i32 m_textureSet = 0;
  std::vector<std::unique_ptr<tcTerrainShaderBase>> m_layers;
  std::array<u8, 25> m_falloff{};
  kgVBDeclaration m_declPositionNormal;
  kgVBDeclaration m_declColour;
  kgVBDeclaration m_declTerrain;
  std::vector<std::unique_ptr<tcTerrainPatch>> m_patches;
  std::vector<std::unique_ptr<tcWeightMapPair>> m_weightMaps;
  std::unique_ptr<shdFXTerrain> m_terrainEffect;
  std::unique_ptr<shdFXShadow> m_shadowEffect;
  std::unique_ptr<shdFXInfluence> m_influenceEffect;
  std::unique_ptr<shdFXTerritory> m_territoryEffect;
  u8 m_wireFrame = 0;
  u8 m_setMenuFlags[kSetCount] = {};
  u8 m_soilMinimapDirty = 0;
  u8 m_bWeightsMade = 0;
  std::vector<u32> m_minimapColours;
  u32 m_resourceColour = 0xFFFFFFFF;
  u8 m_overlayVisible = 0;
  std::shared_ptr<kgTextureDx> m_overlayTexture;
  std::shared_ptr<kgTextureDx> m_soilMinimap;
  std::shared_ptr<kgTextureDx> m_entityMinimap;
  std::vector<tcCellRect> m_dirtyRects;
  tcMinimapShapes m_minimapShapes;
  void FillSoilMinimap();
  void FillEntityMinimap();
  bool MakeMinimapTexture(std::shared_ptr<kgTextureDx>& texture);
  tcCellRect WholeMap() const;
};
