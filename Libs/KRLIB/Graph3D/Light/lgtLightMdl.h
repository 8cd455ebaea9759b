// The description of a light: its kind, colours, intensity, position and
// target, range, cone, attenuation and shadow settings and an optional
// projected texture, with the light file record that stores it and the
// Direct3D light it gives the device.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class kgTextureDx;

// Light kinds. A kind-3 spot is converted like a spot but kept apart by the
// state cache (no hardware index).
enum lgtLightKind : i32 {
  lgtKIND_POINT = 0,
  lgtKIND_SPOT = 1,
  lgtKIND_DIRECTIONAL = 2,
  lgtKIND_SPOT_APART = 3,
};

typedef D3DCOLORVALUE lgtColour;

class lgtLightMdl {
 public:
  // The light file versions this code reads; kVersionWritten is written.
  static constexpr u32 kOldestVersion = 100;
  static constexpr u32 kVersionWritten = 108;
  // The square root of the largest float (bits 0x5F7FFFFF): no range limit.
  static constexpr f32 kUnlimitedRange = 1.8446743e19f;
  static constexpr f32 kDegreesToRadians = 0.017453292f;
  // Cone angles of a light that no file or node has given any.
  static constexpr f32 kDefaultInnerCone = 30.f;
  static constexpr f32 kDefaultOuterCone = 45.f;

  lgtLightMdl() = default;
  virtual ~lgtLightMdl() = default;
  lgtLightMdl(const lgtLightMdl&) = default;
  lgtLightMdl& operator=(const lgtLightMdl&) = default;

  // Reads or writes the light file record, as the stream's mode says.
  // Writing gives version 108. A record that does not read in full or does
  // not check out (a version outside 100 to 108, a string count beyond the
  // data, a float that is not a number or infinite, a negative range) is
  // reported on the file channel and leaves the light as it was (false).
  bool Serialize(krStreamIO* stream);
  // Loads the projected texture from the folder (nothing without a name).
  void LoadTexture(const krString& folder);
  // The Direct3D light of this description.
  void ToDeviceLight(D3DLIGHT9* out) const;

  i32 GetType() const { return m_kind; }
  void SetType(i32 kind) {
    m_kind = kind;
    m_changed = true;
  }
  f32 GetRange() const { return m_range; }
  void SetRange(f32 range) {
    m_range = range;
    m_changed = true;
  }
  f32 GetIntensity() const { return m_intensity; }
  void SetIntensity(f32 intensity) { m_intensity = intensity; }
  const lgtColour& GetDiffuse() const { return m_diffuse; }
  const lgtColour& GetSpecular() const { return m_specular; }
  const lgtColour& GetAmbient() const { return m_ambient; }
  void SetDiffuse(const lgtColour& c) {
    m_diffuse = c;
    m_changed = true;
  }
  void SetSpecular(const lgtColour& c) {
    m_specular = c;
    m_changed = true;
  }
  void SetAmbient(const lgtColour& c) {
    m_ambient = c;
    m_changed = true;
  }
  // Cone angles in degrees.
  f32 GetInnerCone() const { return m_innerCone; }
  f32 GetOuterCone() const { return m_outerCone; }
  void SetCones(f32 inner, f32 outer) {
    m_innerCone = inner;
    m_outerCone = outer;
    m_changed = true;
  }
  f32 GetFalloff() const { return m_falloff; }
  void SetFalloff(f32 falloff) {
    m_falloff = falloff;
    m_changed = true;
  }
  f32 GetRoll() const { return m_roll; }
  void SetRoll(f32 roll) { m_roll = roll; }
  bool GetCastsShadows() const { return m_castsShadows; }
  void SetCastsShadows(bool flag) { m_castsShadows = flag; }
  f32 GetShadowDensity() const { return m_shadowDensity; }
  bool IsHardwareLight() const { return m_hardwareLight; }
  void SetHardwareLight(bool flag) { m_hardwareLight = flag; }
  bool IsOrthographicShadow() const { return m_orthographicShadow; }
  void SetOrthographicShadow(bool flag) { m_orthographicShadow = flag; }
  bool GetAttenuation() const { return m_attenuation; }
  void SetAttenuation(bool flag) { m_attenuation = flag; }
  const krString& GetTargetName() const { return m_targetName; }
  void SetTargetName(const krString& name) { m_targetName.AssignString(name); }
  const krString& GetTextureName() const { return m_textureName; }
  void SetTextureName(const krString& name) { m_textureName.AssignString(name); }
  bool HasTexture() const { return !m_textureName.IsEmpty(); }
  const std::shared_ptr<kgTextureDx>& GetTexture() const { return m_texture; }
  f32 GetSecondRange() const { return m_secondRange; }
  void SetSecondRange(f32 value) {
    m_secondRange = value;
    m_changed = true;
  }
  void SetShadowDensity(f32 density) {
    m_shadowDensity = density;
    m_changed = true;
  }
  i32 GetShadowMapSize() const { return m_shadowMapSize; }
  bool GetReservedFlag() const { return m_reserved; }

  const kmPnt3<float>& GetPosition() const { return m_position; }
  void SetPosition(const kmPnt3<float>& p) {
    m_position = p;
    m_changed = true;
  }
  const kmPnt3<float>& GetTargetPosition() const { return m_targetPosition; }
  void SetTargetPosition(const kmPnt3<float>& p) {
    m_targetPosition = p;
    m_changed = true;
  }
  // normalise(target - position); zero when they meet.
  void GetDirection(kmPnt3<float>* out) const;
  // target = position + direction.
  void SetDirection(const kmPnt3<float>& direction);

  // The state cache sends the light while this is set, then clears it.
  bool IsChanged() const { return m_changed; }
  void SetChanged(bool changed) { m_changed = changed; }

 private:
  bool Load(krStreamIO* stream);
  void Save(krStreamIO* stream);
  // Every float of the record is a finite number and the range is not negative.
  bool ChecksOut() const;

  i32 m_kind = lgtKIND_POINT;
  lgtColour m_diffuse{1.f, 1.f, 1.f, 1.f};
  lgtColour m_specular{0.f, 0.f, 0.f, 0.f};
  lgtColour m_ambient{0.f, 0.f, 0.f, 0.f};
  kmPnt3<float> m_position;
  f32 m_range = kUnlimitedRange;
  f32 m_secondRange = 0.1f;
  f32 m_falloff = 1.f;
  f32 m_innerCone = kDefaultInnerCone;
  f32 m_outerCone = kDefaultOuterCone;
  f32 m_roll = 0.f;
  bool m_hardwareLight = true;
  f32 m_intensity = 1.f;
  bool m_reserved = false;
  bool m_attenuation = false;
  bool m_castsShadows = false;
  bool m_orthographicShadow = false;
  f32 m_shadowDensity = 1.f;
  i32 m_shadowMapSize = 512;
  krString m_targetName;
  krString m_textureName;
  bool m_changed = true;
  kmPnt3<float> m_targetPosition{0.f, -1.f, 0.f};
  std::shared_ptr<kgTextureDx> m_texture;
};
