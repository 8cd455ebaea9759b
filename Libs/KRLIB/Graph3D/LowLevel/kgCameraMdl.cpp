/*
 * Saves or loads one camera record, with the stream's mode choosing the direction. The fields
 * follow each other without tags, so the reading order and sizes must mirror the writing ones.
 * Loading passes through three gates, the version, complete reads and finite numbers, before the
 * fields are assigned together at the end.
 */
#include "Graph3D/LowLevel/kgCameraMdl.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"

namespace {

bool Finite(const kmPnt3<float>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool Finite(const kmMatrix4& m) {
  for (f32 v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool kgCameraMdl::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  // A mode other than load takes the writing path.
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    const u32 version = kVersionWritten;
    const u8 orthographic = m_bOrthographic ? 1 : 0;
    stream->Write(&version, 4, 1);
    m_name.Write(*stream);
    // A point is written as raw memory, three floats in 12 bytes; a matrix is sixteen floats in
    // 64. A change to either type's layout changes the record.
    stream->Write(&m_position, 12, 1);
    stream->Write(&m_target, 12, 1);
    stream->Write(&m_up, 12, 1);
    stream->Write(m_view.m, 64, 1);
    stream->Write(m_projection.m, 64, 1);
    stream->Write(&m_fov, 4, 1);
    stream->Write(&m_aspect, 4, 1);
    stream->Write(&m_near, 4, 1);
    stream->Write(&m_far, 4, 1);
    stream->Write(&m_roll, 4, 1);
    stream->Write(&orthographic, 1, 1);
    stream->Write(&m_orthoSize, 4, 1);
    return true;
  }

  // Read into locals; a whole record that checks out replaces the fields.
  u32 version = 0;
  if (stream->Read(&version, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "kgCameraMdl::Serialize: the camera record ends before its version");
    return false;
  }
  if (version < kOldestVersion || version > kVersionWritten) {
    KR_LOG(krLOG_FILE, "kgCameraMdl::Serialize: camera version %u is not one of %u to %u", version, kOldestVersion,
           kVersionWritten);
    return false;
  }
  krString name;
  kmPnt3<float> position, target, up;
  kmMatrix4 view, projection;
  f32 fov = 0.f, aspect = 0.f, zNear = 0.f, zFar = 0.f;
  // Fields that older versions lack start from the camera's present values, so the common
  // assignment at the end leaves them as they were. A version 101 record replaces the roll but
  // keeps the orthographic flag and size.
  f32 roll = m_roll;
  u8 orthographic = m_bOrthographic ? 1 : 0;
  f32 orthoSize = m_orthoSize;
  // The chain reads strictly left to right and stops at the first failure, so its order is the
  // record's layout.
  bool ok = name.Read(*stream) && stream->Read(&position, 12, 1) == 1 && stream->Read(&target, 12, 1) == 1 &&
            stream->Read(&up, 12, 1) == 1 && stream->Read(view.m, 64, 1) == 1 &&
            stream->Read(projection.m, 64, 1) == 1 && stream->Read(&fov, 4, 1) == 1 &&
            stream->Read(&aspect, 4, 1) == 1 && stream->Read(&zNear, 4, 1) == 1 && stream->Read(&zFar, 4, 1) == 1;
  if (ok && version > 100) ok = stream->Read(&roll, 4, 1) == 1;
  if (ok && version > 101) ok = stream->Read(&orthographic, 1, 1) == 1 && stream->Read(&orthoSize, 4, 1) == 1;
  if (!ok) {
    KR_LOG(krLOG_FILE, "kgCameraMdl::Serialize: the camera record (version %u) is cut short", version);
    return false;
  }
  // A NaN or infinity would spread through every matrix product made from the camera. The
  // orthographic byte needs no such test, since any nonzero value counts as true.
  if (!Finite(position) || !Finite(target) || !Finite(up) || !Finite(view) || !Finite(projection) ||
      !std::isfinite(fov) || !std::isfinite(aspect) || !std::isfinite(zNear) || !std::isfinite(zFar) ||
      !std::isfinite(roll) || !std::isfinite(orthoSize)) {
    KR_LOG(krLOG_FILE, "kgCameraMdl::Serialize: the camera record (version %u) holds a value that is no number",
           version);
    return false;
  }
  if (name.IsEmpty()) {
    m_name.Truncate(0);
  } else {
    m_name = std::move(name);
  }
  m_position = position;
  m_target = target;
  m_up = up;
  m_view = view;
  m_projection = projection;
  m_fov = fov;
  m_aspect = aspect;
  m_near = zNear;
  m_far = zFar;
  m_roll = roll;
  m_bOrthographic = orthographic != 0;
  m_orthoSize = orthoSize;
  return true;
}
