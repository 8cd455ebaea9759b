// The ground carpets: one layer per carpet type (fifteen), the decals
// stamped on the ground, the carpet settings of the global INI and the
// switch of the simulation-map overlay on the carpets. Roads, squares,
// building yards and fields ask it for the layer of their carpet type and
// keep the keys of the polygons they add there.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "SectorController/secCarpetLayer.h"

class secCarpetDecal;
class secCarpetDeviceListener;

class secCarpetModule : public wdModuleBase {
 public:
  static constexpr u32 kVersion = 3;
  static constexpr u32 kLayerCount = 15;
  static constexpr u32 kDefaultYardType = 9;
  static constexpr const char* kFallbackTexture = "Default.tga";

  // One carpet type: its INI section, texture count and effect kind.
  struct TypeInfo {
    const char* section;
    u32 textures;
    u32 effectKind;
  };
  static const TypeInfo kTypes[kLayerCount];

  using wdModuleBase::wdModuleBase;
  ~secCarpetModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  bool m_bLinkSituation() override;
  const char* GetName() const override { return "secCarpetModule"; }

  secCarpetLayer* GetLayer(u32 type) const;
  static u32 GetCarpetTypeFromName(const krString& name);
  static u32 CarpetTypeOfFieldKind(u32 fieldKind);
  void SetMapOverlay(bool flag) { m_bMapOverlay = flag; }
  void ShowMapOverlay();
  bool IsMapOverlay() const { return m_bMapOverlay; }
  void RefreshHeightsInRect(const secCarpetRect& rect);
  void RestoreBuffers();

  secCarpetDecal* GetDecals() const { return m_pDecals.get(); }
  bool IsCarpetRenderOn() const { return m_bCarpetRender; }

 private:
  std::vector<std::unique_ptr<secCarpetLayer>> m_layers;
  bool m_bMapOverlay = false;
  std::unique_ptr<secCarpetDecal> m_pDecals;
  std::unique_ptr<secCarpetDeviceListener> m_pListener;
  bool m_bCarpetRender = true;
};

// For i = 1 ... count the key "Texture%d" of the section, looked up in the
// virtual file table; a miss is logged and gives the fallback path.
void ReadIniTexture(const char* section, u32 count, std::vector<krString>& names, const krString& fallback);
secCarpetParameters ReadIniCarpetParameters(const char* section);

// The sector controller's carpet module, null without one.
secCarpetModule* GetSecCarpetModule();
