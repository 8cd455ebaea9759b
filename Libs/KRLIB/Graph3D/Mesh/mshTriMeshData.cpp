/*
 * Moves a mesh's vertex arrays and name between memory and a tagged, versioned stream. Serialize
 * picks Read or Write by the stream's mode, and Load opens a file and goes through the same path.
 * Write puts out the tag, the version, the packed arrays and then the name, and Read has to take
 * them in that order. Read also accepts the unpacked layouts of versions below 103.
 */
#include "Graph3D/Mesh/mshTriMeshData.h"

#include <cstring>

#include "Core/krStreamBin.h"
#include "Graph3D/Mesh/kgMeshPacker.h"
#include "Graph3D/Mesh/mshStreamArray.h"

namespace {

const char kModule[] = "mshTriMeshData";

// u32 count including the terminating zero, then the bytes.
bool SerializeName(krStreamIO* stream, krString& name) {
  // An empty name still writes a count of 1 and its zero byte; "abc" writes a count of 4.
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = name.GetLength() + 1;
    return stream->SerializeInt32(&count) == 1 &&
           stream->Serialize(const_cast<char*>(name.GetText()), 1, count) == count;
  }
  std::vector<char> bytes;
  if (!mshSerializeArray(stream, bytes, kModule)) return false;
  // The added zero ends the text even when the stored count is 0 or the stored bytes lack a
  // terminator.
  bytes.push_back('\0');
  name = bytes.data();
  return true;
}

}  // namespace

mshTriMeshData::mshTriMeshData(const char* path) { Load(path); }

void mshTriMeshData::Load(const char* path) {
  krStreamBin stream;
  if (!stream.LoadFile(path)) return;
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  Serialize(&stream);
}

bool mshTriMeshData::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  return stream->GetSerializeMode() == krSERIALIZE_LOAD ? Read(stream) : Write(stream);
}

bool mshTriMeshData::Write(krStreamIO* stream) {
  char tag[4] = {'T', 'R', 'D', 'T'};
  u32 version = kVersion;
  if (stream->Serialize(tag, 1, 4) != 4 || stream->SerializeInt32(&version) != 1) return false;
  kgMeshPacker packer;
  return packer.Transfer(*this, stream) && SerializeName(stream, m_name);
}

bool mshTriMeshData::Read(krStreamIO* stream) {
  char tag[4];
  u32 version = 0;
  if (stream->Serialize(tag, 1, 4) != 4 || stream->SerializeInt32(&version) != 1) {
    KR_LOG(krLOG_FILE, "Serialize Error : <%s> ends before its header", kModule);
    return false;
  }
  // Read into a copy so that a refused file changes nothing.
  mshTriMeshData read(*this);
  bool ok = true;
  // Unpacked arrays follow each other in a fixed order, with colours ahead of binormals and
  // tangents. The && chain stops at the first array that fails.
  if (version < 103) {
    ok = mshSerializeArray(stream, read.m_positions, kModule) && mshSerializeArray(stream, read.m_normals, kModule) &&
         mshSerializeArray(stream, read.m_uvSets[0], kModule) && mshSerializeArray(stream, read.m_uvSets[1], kModule) &&
         mshSerializeArray(stream, read.m_colors, kModule) && mshSerializeArray(stream, read.m_binormals, kModule) &&
         mshSerializeArray(stream, read.m_tangents, kModule);
    // Sets 2 to 7 exist from version 101 on. For version 100 they keep what the record held,
    // because the read began as a copy of it; the name does the same below version 102.
    for (u32 set = 2; ok && version >= 101 && set < kUVSetCount; ++set)
      ok = mshSerializeArray(stream, read.m_uvSets[set], kModule);
  } else {
    kgMeshPacker packer;
    ok = packer.Transfer(read, stream);
  }
  if (ok && version >= 102) ok = SerializeName(stream, read.m_name);
  if (!ok) return false;
  *this = std::move(read);
  return true;
}

void mshTriMeshData::CopyFrom(const mshTriMeshData& other) {
  if (&other == this) return;
  m_positions = other.m_positions;
  m_normals = other.m_normals;
  m_binormals = other.m_binormals;
  m_tangents = other.m_tangents;
  m_uvSets = other.m_uvSets;
  m_colors = other.m_colors;
  if (other.m_name.GetLength()) m_name = other.m_name;
}
