/*
 * Loads the textures of a soil layer from its ini section and binds them for drawing, together
 * with the light and cloud texture of the current weather. Load fills the three texture slots,
 * Apply binds them to the device, and SelectVariant and SetLightScale then change stage 0 and
 * pixel constant 0. The weather is asked for through one shared callback at each use, so nothing
 * of it is kept between calls. Without a device the drawing methods do nothing.
 */
#include "TERRAINCONTROLLER/tcTerrainShader.h"

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

namespace {
constexpr u32 kTextureLevels = 4;

tcWeatherQuery s_weatherQuery = nullptr;

// A null texture clears the stage, so the texture of an earlier layer does not stay bound.
void Bind(u32 stage, const std::shared_ptr<kgTextureDx>& texture) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetTexture(stage, texture ? texture->GetTexture() : nullptr);
}

// The real path of a data file, false when the table does not know it.
bool Find(const krString& name, krString& path) {
  // On failure path keeps its old value, which in Load may be the previous texture's path. Callers
  // must go by the result.
  const krString* found = g_pVirtualTable && !name.IsEmpty() ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
  if (!found) return false;
  path = *found;
  return true;
}

// A new texture takes its reference before the old one is let go.
void Replace(std::shared_ptr<kgTextureDx>& slot, const std::shared_ptr<kgTextureDx>& texture) {
  // The swap leaves the old texture in the local copy, which releases it on return. A null texture
  // empties the slot.
  std::shared_ptr<kgTextureDx> kept = texture;
  slot.swap(kept);
}

}  // namespace

void tcSetWeatherQuery(tcWeatherQuery query) { s_weatherQuery = query; }

// Starts from the struct's defaults, so fields the callback leaves alone keep the plain light.
tcTerrainWeather tcGetWeather() {
  tcTerrainWeather weather;
  if (s_weatherQuery) s_weatherQuery(weather);
  return weather;
}

tcTerrainSoilShader::~tcTerrainSoilShader() = default;

void tcTerrainSoilShader::Load(krINI& ini, const char* section) {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  const krString fallback(kFallbackTexture);
  const krString opaque(kOpaqueAlpha);
  krString path;

  ini.GetString(section, "Texture0", "");
  const krString name0 = ini.GetCurrentValue();
  const bool found0 = Find(name0, path);
  if (!found0)
    KR_LOG(krLOG_FAILED, "Unable to create texture %s, invalid texture in section %s, field Texture0", name0.GetText(),
           section);
  // A missing colour texture still gets a layer: the fallback image goes through the same opaque
  // alpha mix.
  if (textures)
    Replace(m_texture0, textures->LoadRgbAlphaMixed(found0 ? path : fallback, opaque, kTextureLevels, false));

  ini.GetString(section, "Texture1", "");
  const krString name1 = ini.GetCurrentValue();
  const bool found1 = Find(name1, path);
  if (!found1)
    KR_LOG(krLOG_FAILED, "Unable to create texture %s, invalid texture in section %s, field Texture1", name1.GetText(),
           section);
  if (textures)
    Replace(m_texture1, found1 ? textures->LoadRgbAlphaMixed(path, opaque, kTextureLevels, false)
                               : textures->Load(fallback, kTextureLevels, false));

  ini.GetString(section, "Bump", "");
  const krString bumpName = ini.GetCurrentValue();
  const bool foundBump = Find(bumpName, path);
  // The force is read only for a bump map that is there: the fallback has
  // none.
  f32 force = 0.f;
  if (foundBump)
    force = ini.GetFloat(section, "BumpForce", kDefaultBumpForce);
  else
    KR_LOG(krLOG_FAILED, "Unable to create texture %s, invalid texture in section %s, field Bump", bumpName.GetText(),
           section);
  if (textures) Replace(m_bump, textures->LoadCompressedNormalMap(foundBump ? path : fallback, force, 0, false));
}

void tcTerrainSoilShader::Apply() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const tcTerrainWeather weather = tcGetWeather();
  if (kgHasPixelShaders()) {
    Bind(0, m_texture0);
    Bind(1, m_texture1);
    Bind(2, m_bump);
    device->SetTexture(3, weather.cloudTexture);
  } else {
    // Stage 0 is left alone on this path; SelectVariant binds the colour texture there.
    device->SetTexture(1, weather.cloudTexture);
  }
}

void tcTerrainSoilShader::SelectVariant(bool second) { Bind(0, second ? m_texture1 : m_texture0); }

void tcTerrainSoilShader::SetLightScale(f32 scale) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  const tcTerrainWeather w = tcGetWeather();
  // At scale 1 and multiplier 1 a white light gives 0.5 in each channel, and scale 2 gives 1. The
  // fourth component stays 1 whatever the scale.
  const f32 k = 0.5f * scale * w.lightMultiplier;
  const f32 c[4] = {k * w.diffuse[0], k * w.diffuse[1], k * w.diffuse[2], 1.f};
  device->SetPixelShaderConstantF(0, c, 1);
}
