// The terrain's texture layers: one soil layer per ground kind and pair of
// the texture set, holding that pair's two colour textures and its bump
// map, and three special layers (shadow receiver, influence overlay,
// territory overlay) that take a slot in every patch but bind nothing.
#pragma once

#include <memory>

#include "Core/krTypes.h"

class kgTextureDx;
class krINI;
struct IDirect3DBaseTexture9;

enum tcLayerKind : i32 {
  tcLAYER_SOIL = 0,
  tcLAYER_SHADOW = 1,
  tcLAYER_INFLUENCE = 2,
  tcLAYER_TERRITORY = 3,
};

// The 0-based ground kinds of the special layers.
constexpr i32 tcSHADOW_GROUND_KIND = 7;
constexpr i32 tcINFLUENCE_GROUND_KIND = 8;
constexpr i32 tcTERRITORY_GROUND_KIND = 9;

class tcTerrainShaderBase {
 public:
  tcTerrainShaderBase() = default;
  virtual ~tcTerrainShaderBase() = default;
  tcTerrainShaderBase(const tcTerrainShaderBase&) = delete;
  tcTerrainShaderBase& operator=(const tcTerrainShaderBase&) = delete;

  virtual void SetGroundKind(i32 groundKind, i32 pair) {
    m_groundKind = groundKind;
    m_pair = pair;
  }
  virtual void Load(krINI& ini, const char* section) { (void)ini, (void)section; }
  virtual void Apply() {}
  virtual void SelectVariant(bool second) { (void)second; }
  virtual void ForwardToEffect(i32 value) { (void)value; }
  virtual void SetLightScale(f32 scale) { (void)scale; }

  i32 GetKind() const { return m_kind; }
  i32 GetGroundKind() const { return m_groundKind; }
  i32 GetPair() const { return m_pair; }

 protected:
  i32 m_kind = tcLAYER_SOIL;
  i32 m_groundKind = 0;
  i32 m_pair = 0;
};

class tcTerrainSoilShader : public tcTerrainShaderBase {
 public:
  static constexpr f32 kDefaultBumpForce = 3.f;
  static constexpr const char* kFallbackTexture = "NoImage.tga";
  static constexpr const char* kOpaqueAlpha = "@ 255 255 255 255";

  ~tcTerrainSoilShader() override;
  void SetGroundKind(i32 groundKind, i32 pair) override { tcTerrainShaderBase::SetGroundKind(groundKind, pair); }
  // Texture0, Texture1 and Bump of the section, each found through the
  // virtual file table; a missing one is logged and replaced by the
  // fallback texture.
  void Load(krINI& ini, const char* section) override;
  // Textures 0, 1 and the bump map to stages 0 to 2 and the cloud texture to
  // stage 3 with pixel shaders; the cloud texture to stage 1 without.
  void Apply() override;
  // Texture 1 (second) or texture 0 to stage 0.
  void SelectVariant(bool second) override;
  // Pixel constant 0 from the weather's light, scaled.
  void SetLightScale(f32 scale) override;

  const std::shared_ptr<kgTextureDx>& GetTexture0() const { return m_texture0; }
  const std::shared_ptr<kgTextureDx>& GetTexture1() const { return m_texture1; }
  const std::shared_ptr<kgTextureDx>& GetBump() const { return m_bump; }

 private:
  std::shared_ptr<kgTextureDx> m_texture0;
  std::shared_ptr<kgTextureDx> m_texture1;
  std::shared_ptr<kgTextureDx> m_bump;
};

class tcTerrainShadowShader : public tcTerrainShaderBase {
 public:
  tcTerrainShadowShader() { m_kind = tcLAYER_SHADOW; }
};

class tcTerrainInfluenceShader : public tcTerrainShaderBase {
 public:
  tcTerrainInfluenceShader() { m_kind = tcLAYER_INFLUENCE; }
};

class tcTerrainTerritoryShader : public tcTerrainShaderBase {
 public:
  tcTerrainTerritoryShader() { m_kind = tcLAYER_TERRITORY; }
};

// The weather's view as the terrain reads it. The environment controller
// fills these when it has a weather; until then the terrain takes a plain
// white light from above, no cloud texture and no fog.
struct tcTerrainWeather {
  f32 diffuse[3] = {1.f, 1.f, 1.f};
  f32 lightMultiplier = 1.f;
  f32 ambient[3] = {0.5f, 0.5f, 0.5f};
  f32 lightDirection[3] = {0.4f, 0.3f, -0.8660254f};
  f32 cloudOffset[2] = {0.f, 0.f};
  f32 cloudUVScale = 1.f;
  f32 terrainCloudAlpha = 0.f;
  f32 fogNear = 50000.f;
  f32 fogFar = 120000.f;
  f32 fogColour[4] = {0.f, 0.f, 0.f, 0.f};
  f32 fogBorderColour[4] = {0.f, 0.f, 0.f, 0.f};
  IDirect3DBaseTexture9* cloudTexture = nullptr;
};
typedef void (*tcWeatherQuery)(tcTerrainWeather& out);
void tcSetWeatherQuery(tcWeatherQuery query);
tcTerrainWeather tcGetWeather();
