/*
 * Converts a light between its versioned file record, its fields in memory and the Direct3D
 * structure. Loading fills a separate copy through a reader that stops at the first short read,
 * checks the values and only then commits them, so a refused record changes nothing. Saving writes
 * the newest layout, and its field order must match the one the loader expects. Angles are held in
 * degrees and turned into radians only for the device.
 */
#include "Graph3D/Light/lgtLightMdl.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

namespace {

// The Direct3D light record of files of version 101 and older.
constexpr u32 kDeviceRecordBytes = 104;
// Old files hold this structure as raw bytes and it is read in one piece, so a different size
// would shift every field after it.
static_assert(sizeof(D3DLIGHT9) == kDeviceRecordBytes, "the old light record is 104 bytes");

constexpr f32 kRadiansToDegrees = 57.29578f;

bool Finite(f32 v) { return std::isfinite(v); }
bool Finite(const lgtColour& c) { return Finite(c.r) && Finite(c.g) && Finite(c.b) && Finite(c.a); }

// A string field assigned as read: an empty one empties the target.
void SetText(krString& to, const krString& from) {
  if (from.IsEmpty()) {
    to.Truncate(0);
  } else {
    to.AssignString(from);
  }
}

// Reads the record's fields in order and remembers the first short read.
class FieldReader {
 public:
  explicit FieldReader(krStreamIO* stream) : m_stream(stream) {}
  template <class T>
  void Field(T& value) {
    // Once a read has failed, the later calls do nothing and leave their values as they were. The
    // caller can therefore list all the fields and test Ok once at the end.
    if (m_ok) m_ok = m_stream->Read(&value, sizeof(T), 1) == 1;
  }
  void Flag(bool& value) {
    // Flags take one byte in the file whatever the size of bool; any nonzero byte counts as true.
    u8 byte = 0;
    Field(byte);
    if (m_ok) value = byte != 0;
  }
  void Text(krString& value) {
    if (m_ok) m_ok = value.Read(*m_stream);
  }
  bool Ok() const { return m_ok; }

 private:
  // Borrowed from the caller; the reader neither closes nor frees it.
  krStreamIO* m_stream;
  bool m_ok = true;
};

void Put(krStreamIO* stream, const void* data, u32 size) { stream->Write(data, size, 1); }
void PutFlag(krStreamIO* stream, bool flag) {
  const u8 byte = flag ? 1 : 0;
  stream->Write(&byte, 1, 1);
}

kmPnt3<float> Normalised(const kmPnt3<float>& v) {
  const f32 length = v.Length();
  // The zero test avoids a division by zero when position and target coincide; the result is then
  // a default-constructed point.
  return length > 0.f ? kmPnt3<float>(v.x / length, v.y / length, v.z / length) : kmPnt3<float>();
}

}  // namespace

bool lgtLightMdl::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) return Load(stream);
  Save(stream);
  return true;
}

// The order and sizes here are the file format. A new field belongs at the end, with a higher
// version number and a matching version test in Load, or existing files would be read out of step.
void lgtLightMdl::Save(krStreamIO* stream) {
  const u32 version = kVersionWritten;
  Put(stream, &version, 4);
  Put(stream, &m_kind, 4);
  Put(stream, &m_diffuse, 16);
  Put(stream, &m_specular, 16);
  Put(stream, &m_ambient, 16);
  Put(stream, &m_range, 4);
  Put(stream, &m_falloff, 4);
  Put(stream, &m_innerCone, 4);
  Put(stream, &m_outerCone, 4);
  PutFlag(stream, m_reserved);
  PutFlag(stream, m_attenuation);
  m_targetName.Write(*stream);
  Put(stream, &m_intensity, 4);
  m_textureName.Write(*stream);
  Put(stream, &m_roll, 4);
  PutFlag(stream, m_castsShadows);
  Put(stream, &m_shadowDensity, 4);
  PutFlag(stream, m_hardwareLight);
  PutFlag(stream, m_orthographicShadow);
  Put(stream, &m_secondRange, 4);
  Put(stream, &m_shadowMapSize, 4);
}

// The record is read into a copy; only a whole record that checks out
// replaces the light's fields (the run-time ones stay).
bool lgtLightMdl::Load(krStreamIO* stream) {
  // The copy starts with the light's current values, so a field that an older version lacks keeps
  // its present setting. Intensity is the exception and falls back to 1. The texture name is not
  // copied either, so a file older than version 102 leaves the light without one.
  lgtLightMdl read;
  read.m_kind = m_kind;
  read.m_diffuse = m_diffuse;
  read.m_specular = m_specular;
  read.m_ambient = m_ambient;
  read.m_range = m_range;
  read.m_secondRange = m_secondRange;
  read.m_falloff = m_falloff;
  read.m_innerCone = m_innerCone;
  read.m_outerCone = m_outerCone;
  read.m_roll = m_roll;
  read.m_hardwareLight = m_hardwareLight;
  read.m_castsShadows = m_castsShadows;
  read.m_orthographicShadow = m_orthographicShadow;
  read.m_shadowDensity = m_shadowDensity;
  read.m_shadowMapSize = m_shadowMapSize;
  read.m_intensity = 1.f;  // files before version 101 carry none

  FieldReader in(stream);
  u32 version = 0;
  in.Field(version);
  if (!in.Ok()) {
    KR_LOG(krLOG_FILE, "lgtLightMdl::Serialize: the light record ends before its version");
    return false;
  }
  if (version < kOldestVersion || version > kVersionWritten) {
    KR_LOG(krLOG_FILE, "lgtLightMdl::Serialize: light version %u is not one of %u to %u", version, kOldestVersion,
           kVersionWritten);
    return false;
  }
  // From version 102 on the fields are stored one by one; versions 100 and 101 hold a whole device
  // record instead.
  if (version > 101) {
    in.Field(read.m_kind);
    in.Field(read.m_diffuse);
    in.Field(read.m_specular);
    in.Field(read.m_ambient);
    in.Field(read.m_range);
    in.Field(read.m_falloff);
    in.Field(read.m_innerCone);
    in.Field(read.m_outerCone);
  } else {
    D3DLIGHT9 old{};
    in.Field(old);
    if (in.Ok()) {
      switch (static_cast<i32>(old.Type)) {
        case D3DLIGHT_POINT:
          read.m_kind = lgtKIND_POINT;
          break;
        case D3DLIGHT_SPOT:
          read.m_kind = lgtKIND_SPOT;
          break;
        case D3DLIGHT_DIRECTIONAL:
          read.m_kind = lgtKIND_DIRECTIONAL;
          break;
        default:
          // An unknown type in an old record is logged but does not refuse the file; the light
          // becomes a point light.
          KR_LOG(krLOG_ASSERT, "unknown light type");
          read.m_kind = lgtKIND_POINT;
          break;
      }
      // The record's position, direction and attenuation factors are not taken over: the first two
      // belong to the light's placement, and the attenuation flag follows separately in the file.
      read.m_diffuse = old.Diffuse;
      read.m_specular = old.Specular;
      read.m_ambient = old.Ambient;
      read.m_range = old.Range;
      read.m_falloff = old.Falloff;
      // The device record holds its cone angles in radians; the light keeps
      // degrees, as every later version stores them.
      read.m_innerCone = old.Theta * kRadiansToDegrees;
      // For example, 0.7853982 radians becomes 45 degrees.
      read.m_outerCone = old.Phi * kRadiansToDegrees;
    }
  }
  in.Flag(read.m_reserved);
  in.Flag(read.m_attenuation);
  in.Text(read.m_targetName);
  // Each test must match the version that introduced the field, in file order. A version 103 file,
  // for instance, supplies intensity, texture name and roll, then ends; its shadow settings,
  // hardware flag and second range stay as the light had them.
  if (version >= 101) in.Field(read.m_intensity);
  if (version >= 102) in.Text(read.m_textureName);
  if (version >= 103) in.Field(read.m_roll);
  if (version >= 104) {
    in.Flag(read.m_castsShadows);
    in.Field(read.m_shadowDensity);
  }
  if (version >= 105) in.Flag(read.m_hardwareLight);
  if (version >= 106) in.Flag(read.m_orthographicShadow);
  if (version >= 107) in.Field(read.m_secondRange);
  if (version >= 108) in.Field(read.m_shadowMapSize);
  if (!in.Ok()) {
    KR_LOG(krLOG_FILE, "lgtLightMdl::Serialize: the light record (version %u) is cut short", version);
    return false;
  }
  if (!read.ChecksOut()) {
    KR_LOG(krLOG_FILE,
           "lgtLightMdl::Serialize: the light record (version %u) holds a value that is no number or a negative range",
           version);
    return false;
  }

  // Nothing can fail from here on by a return, so the light is replaced as a whole. Position,
  // target position and the loaded texture are left alone, as the record does not carry them.
  m_kind = read.m_kind;
  m_diffuse = read.m_diffuse;
  m_specular = read.m_specular;
  m_ambient = read.m_ambient;
  m_range = read.m_range;
  m_secondRange = read.m_secondRange;
  m_falloff = read.m_falloff;
  m_innerCone = read.m_innerCone;
  m_outerCone = read.m_outerCone;
  m_roll = read.m_roll;
  m_hardwareLight = read.m_hardwareLight;
  m_intensity = read.m_intensity;
  m_reserved = read.m_reserved;
  m_attenuation = read.m_attenuation;
  m_castsShadows = read.m_castsShadows;
  m_orthographicShadow = read.m_orthographicShadow;
  m_shadowDensity = read.m_shadowDensity;
  m_shadowMapSize = read.m_shadowMapSize;
  SetText(m_targetName, read.m_targetName);
  SetText(m_textureName, read.m_textureName);
  // Marks the new values for sending to the device.
  m_changed = true;
  return true;
}

// The default unlimited range passes, since it is large but finite. Only the main range is tested
// for its sign.
bool lgtLightMdl::ChecksOut() const {
  return Finite(m_diffuse) && Finite(m_specular) && Finite(m_ambient) && Finite(m_range) && m_range >= 0.f &&
         Finite(m_secondRange) && Finite(m_falloff) && Finite(m_innerCone) && Finite(m_outerCone) && Finite(m_roll) &&
         Finite(m_intensity) && Finite(m_shadowDensity);
}

void lgtLightMdl::LoadTexture(const krString& folder) {
  if (!HasTexture() || !g_pEngine || !g_pEngine->GetTextureCtrl()) return;
  krString path(folder);
  path.Append(m_textureName);
  // Replaces the texture held so far with whatever the controller returns.
  m_texture = g_pEngine->GetTextureCtrl()->Load(path, 0, false);
}

void lgtLightMdl::GetDirection(kmPnt3<float>* out) const {
  *out = Normalised(kmPnt3<float>(m_targetPosition.x - m_position.x, m_targetPosition.y - m_position.y,
                                  m_targetPosition.z - m_position.z));
}

// Only the target point is stored, so the position should be set first; moving it later alters the
// direction. Position (1, 2, 3) with direction (0, -1, 0) gives target (1, 1, 3).
void lgtLightMdl::SetDirection(const kmPnt3<float>& direction) {
  SetTargetPosition(kmPnt3<float>(m_position.x + direction.x, m_position.y + direction.y, m_position.z + direction.z));
}

void lgtLightMdl::ToDeviceLight(D3DLIGHT9* out) const {
  D3DLIGHT9 l{};
  switch (m_kind) {
    case lgtKIND_POINT:
      l.Type = D3DLIGHT_POINT;
      break;
    case lgtKIND_SPOT:
    // Direct3D has a single spot type, so both spot kinds map to it.
    case lgtKIND_SPOT_APART:
      l.Type = D3DLIGHT_SPOT;
      break;
    case lgtKIND_DIRECTIONAL:
      l.Type = D3DLIGHT_DIRECTIONAL;
      break;
    default:
      KR_LOG(krLOG_ASSERT, "unknown light type");
      // Zero is none of the Direct3D light types, which start at 1.
      l.Type = static_cast<D3DLIGHTTYPE>(0);
      break;
  }
  // Intensity scales the diffuse colour alone, alpha included: diffuse red 0.5 at intensity 2 is
  // sent as 1. Specular and ambient go out as stored.
  l.Diffuse = {m_diffuse.r * m_intensity, m_diffuse.g * m_intensity, m_diffuse.b * m_intensity,
               m_diffuse.a * m_intensity};
  l.Specular = m_specular;
  l.Ambient = m_ambient;
  l.Position = {m_position.x, m_position.y, m_position.z};
  kmPnt3<float> direction;
  GetDirection(&direction);
  l.Direction = {direction.x, direction.y, direction.z};
  l.Range = m_range;
  l.Falloff = m_falloff;
  l.Attenuation0 = 1.f;
  if (m_attenuation && m_range > 0.f) {
    // Direct3D divides the light by A0 + A1 * d + A2 * d * d. A range of 100 gives A2 = 0.001, so
    // at distance 100 the divisor is 1 + 10 and about 9 percent of the light remains.
    l.Attenuation2 = 10.f / (m_range * m_range);
  } else {
    // Without attenuation, or with a range of 0, the stored range is not used: the light keeps
    // full strength at any distance.
    l.Range = kUnlimitedRange;
  }
  l.Theta = m_innerCone * kDegreesToRadians;
  l.Phi = m_outerCone * kDegreesToRadians;
  *out = l;
}
