// The map's border: one triangle strip that closes the world off at the
// edge of the map: a curtain from far below the ground up to the terrain's
// edge (never below the water), and a band at the water level that fades
// from the border colour at the edge to nothing two cells inside.
#pragma once

#include <memory>

#include "FrameworkBase/wdModuleBase.h"

class kgVertexDx;
class shdShader;

// Where the border takes its colour (red, green, blue, alpha in 0..1): the
// current weather's, registered by the environment. False when none.
typedef bool (*tcBorderColorSource)(f32 rgba[4]);

class TerrainBorderModule : public wdModuleBase {
 public:
  static constexpr f32 kCurtainDepth = 20000.f;
  static constexpr u32 kFormatCode = 0x21;  // position and colour

  explicit TerrainBorderModule(wdControllerBase* controller);
  ~TerrainBorderModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override { m_bDirty = 1; }
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  bool m_bLinkSituation() override;
  const char* GetName() const override { return "TerrainBorderModule"; }

  void Invalidate() { m_bDirty = 1; }
  // Rebuilds at once when the changed rectangle touches an edge of the map.
  void OnHeightsChanged(u32 minX, u32 minY, u32 maxX, u32 maxY);
  void Rebuild();
  void ClampToMap(f32* x, f32* y, f32* z) const;

  u32 GetVertexCount() const { return m_vertexCount; }
  bool IsDirty() const { return m_bDirty != 0; }
  u32 GetRebuildCount() const { return m_rebuilds; }
  const std::shared_ptr<kgVertexDx>& GetVertexBuffer() const { return m_buffer; }
  static void SetBorderColorSource(tcBorderColorSource source);
  // The colour as 0xAARRGGBB, each component rounded from 0..1.
  static u32 PackColor(const f32 rgba[4]);

 private:
  std::unique_ptr<shdShader> m_pShader;
  std::shared_ptr<kgVertexDx> m_buffer;
  u32 m_vertexCount = 0;
  u8 m_bDirty = 0;
  u32 m_rebuilds = 0;
};
