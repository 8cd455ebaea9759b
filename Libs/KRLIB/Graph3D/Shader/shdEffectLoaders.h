// The loaders the program registers ahead of the bank's fixed-function
// standard-material builder.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Graph3D/Shader/shdFXComposite.h"
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdLoader.h"

class kgTextureDx;

// What the water loader hands the maker of the water effect.
struct shdWaterRequest {
  const char* material = nullptr;
  // The real path of the effect file.
  std::string effectPath;
  bool reduced = false;
  // The environment cube from the sky name's six faces.
  std::shared_ptr<kgTextureDx> cube;
  f32 colour[4] = {0.f, 0.f, 0.f, 0.f};
  const shdLoadContext* context = nullptr;
};

// Builds a water effect for every material whose name holds "##WATER"
// (case-sensitive) while it is enabled. The water effect itself lives with
// the terrain, which installs the hooks the loader calls.
class shdFXWaterLoader : public shdLoader, public kgDeviceObjectListener, public krProcessInstance<shdFXWaterLoader> {
 public:
  static constexpr const char* kWaterTag = "##WATER";
  static constexpr const char* kEffectFile = "water.fx";
  // The six cube faces in the order +x, -x, +y, -y, +z, -z.
  static constexpr const char* kFaceSuffixes[6] = {"_rt.tga", "_lf.tga", "_bk.tga", "_fr.tga", "_up.tga", "_dn.tga"};

  struct Hooks {
    // Makes and sets up the water effect; empty when none can be made.
    std::function<std::shared_ptr<shdShader>(const shdWaterRequest&)> make;
    // True when the terrain's water draws on the reduced path.
    std::function<bool()> isWaterReduced;
    // True when the water quality asks for reduced water.
    std::function<bool()> isQualityReduced;
    // The real path of a data file.
    std::function<std::string(const char*)> resolve;
  };
  static void SetHooks(Hooks hooks);

  explicit shdFXWaterLoader(dispDev* device);
  ~shdFXWaterLoader() override;

  std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext* context) override;
  bool IsAdditional(const char*) override { return false; }
  std::shared_ptr<shdShader> CreateShader(const char* material, const shdLoadContext* context);

  void InvalidateDeviceObjects() override { ClearReflectionTexture(); }
  void RestoreDeviceObjects() override {}

  // Enabled only while the terrain's water draws with shaders.
  void Enable();
  void Disable() { m_bEnabled = 0; }
  bool IsEnabled() const { return m_bEnabled != 0; }
  // The terrain water's reflection, which every water this loader made
  // mirrors the sky through in place of its own waves.
  void SetReflectionTexture(const std::shared_ptr<kgTextureDx>& texture) { m_reflection = texture; }
  void ClearReflectionTexture() { m_reflection.reset(); }
  const std::shared_ptr<kgTextureDx>& GetReflectionTexture() const { return m_reflection; }
  // 0xAARRGGBB.
  void SetColour(u32 argb) { m_colour = argb; }
  void SetSkyName(const krString& name) { m_skyName = name; }

  static void ColourToRgba(u32 argb, f32 out[4]);
  // The six face names of a sky, in cube-face order.
  static krStringArray FaceNames(const char* skyName);

 private:
  u8 m_bEnabled = 0;
  std::shared_ptr<kgTextureDx> m_reflection;
  u32 m_colour = 0;
  krString m_skyName;
};
