// A light as the engine uses it: its description, the hardware light index
// the state cache gave it and the shadow map the shadow code drew for it.
// Lights are shared through the light bank and placed by light nodes.
#pragma once

#include <memory>

#include "Graph3D/Light/lgtLightMdl.h"

class kgCameraMdl;

class lgtLight : public lgtLightMdl {
 public:
  lgtLight() = default;
  // Gives the hardware index back to the state cache.
  ~lgtLight() override;
  lgtLight(const lgtLight&) = delete;
  lgtLight& operator=(const lgtLight&) = delete;

  // Loads a light file (mode "rb", archives first), then its projected
  // texture from the file's folder + "/Textures/". False, with a log line,
  // when the file does not open or its record is refused; the light then
  // keeps what it had.
  bool Load(const krString& fileName);

  // Below this ratio of horizontal to vertical extent a light's view
  // counts as vertical.
  static constexpr f32 kVerticalTolerance = 1e-6f;

  // The shadow camera: from the position to the target, up (0, 0, 1) (up
  // (0, 1, 0) for a light looking straight down or up), the roll, field of view = outer cone, aspect 1, depth range x
  // 0.05 to range, orthographic (of the outer-cone size) when the flag says so.
  void GetCamera(kgCameraMdl* out) const;

  i32 GetHardwareIndex() const { return m_hardwareIndex; }
  void SetHardwareIndex(i32 index) { m_hardwareIndex = index; }
  void SetShadowTexture(const std::shared_ptr<kgTextureDx>& texture) { m_shadowTexture = texture; }
  const std::shared_ptr<kgTextureDx>& GetShadowTexture() const { return m_shadowTexture; }

 private:
  i32 m_hardwareIndex = -1;
  std::shared_ptr<kgTextureDx> m_shadowTexture;
};
