/*
 * Loads a light with its projected texture, derives the shadow camera from it and returns its
 * hardware index on destruction. The base class parses the record; the texture comes second
 * because its name is part of that record.
 */
#include "Graph3D/Light/lgtLight.h"

#include <cmath>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

lgtLight::~lgtLight() {
  if (m_hardwareIndex == -1) return;
  if (dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr) cache->ReleaseLightIndex(m_hardwareIndex);
}

bool lgtLight::Load(const krString& fileName) {
  krFile file;
  if (!file.Open(fileName.GetText(), "rb")) {
    KR_LOG(krLOG_ASSERT, "krBool sgLight::Load(const krString & _Filename<%s>)", fileName.GetText());
    return false;
  }
  file.SetSerializeMode(krSERIALIZE_LOAD);
  const bool read = Serialize(&file);
  // A texture that fails to load does not change the result, which speaks only for the record.
  if (read && HasTexture()) {
    krString folder;
    GetFolderOfPath(folder, fileName);
    folder.AppendText("/Textures/");
    LoadTexture(folder);
  }
  file.Close();
  return read;
}

void lgtLight::GetCamera(kgCameraMdl* out) const {
  out->m_position = GetPosition();
  out->m_target = GetTargetPosition();
  out->m_up = kmPnt3<float>(0.f, 0.f, 1.f);
  // A light that looks straight down (or up) has no up direction along z:
  // its view would collapse to a line. The y axis stands in.
  const kmPnt3<float> d = out->m_target - out->m_position;
  // From (0, 0, 10) to (0, 0, 0) the sum is 0 and the limit 0.00001, so y is used. Coinciding
  // points also end here, as 0 <= 0.
  if (std::fabs(d.x) + std::fabs(d.y) <= kVerticalTolerance * std::fabs(d.z)) out->m_up = kmPnt3<float>(0.f, 1.f, 0.f);
  out->m_roll = GetRoll();
  out->m_fov = GetOuterCone() * kDegreesToRadians;
  out->m_aspect = 1.f;
  // A range of 100 gives depth planes at 5 and 100.
  out->m_near = GetRange() * 0.05f;
  out->m_far = GetRange();
  out->m_bOrthographic = IsOrthographicShadow();
  if (out->m_bOrthographic) out->m_orthoSize = GetOuterCone();
}
