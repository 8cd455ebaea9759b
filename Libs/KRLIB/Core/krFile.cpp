/*
 * Puts one stream interface over two backings, a disk file or an archive entry unpacked into
 * memory. Open chooses the backing and sets the active pointer as its last step, so after a failed
 * open the reads and writes return 0. At most one backing exists at a time, and Close drops it.
 */
#include "Core/krFile.h"

#include <cstring>

#include "Core/krFileZipDirManager.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krMemSTL.h"

namespace {

// The stream and its holder's count in one block of the memory manager.
template <class T>
std::shared_ptr<T> MakeStream() {
  return std::allocate_shared<T>(krMemSTL<T, krMEMCAT_DEFAULT>());
}

}  // namespace

krFile::krFile(const char* path, const char* mode) { Open(path, mode); }

krFile::~krFile() { Close(); }

bool krFile::Open(const char* path, const char* mode) {
  // A file opened before is let go first, so nothing of it stays active.
  Close();
  if (!path || !mode) return false;
  krFileZipDirManager* registry = krFileZipDirManager::Instance();
  const bool binary = std::strcmp(mode, "rb") == 0;
  const bool text = std::strcmp(mode, "rt") == 0;
  // The modes are compared whole, so "r" or "rb+" goes to disk even for a path the registry knows.
  const krFileZipDirEntry* entry = registry && (binary || text) ? registry->Find(path) : nullptr;
  if (entry) {
    m_memoryStream = MakeStream<krStreamBin>();
    if (!m_memoryStream) return false;
    m_memoryStream->SetSerializeMode(krSERIALIZE_LOAD);
    // A failed extraction fails the open; the disk is not tried instead. In "rt" mode the
    // extraction turns carriage returns into spaces.
    if (!entry->Extract(m_memoryStream.get(), binary)) {
      m_memoryStream.reset();
      return false;
    }
  }
  if (!m_memoryStream) {
    m_diskFile = MakeStream<krHDFile>();
    if (!m_diskFile) return false;
    if (!m_diskFile->Reopen(path, mode)) {
      m_diskFile.reset();
      return false;
    }
  }
  // The active pointer owns nothing: it points into whichever shared pointer is set, so Close must
  // clear it together with them.
  m_pActive = m_memoryStream ? static_cast<krStreamIO*>(m_memoryStream.get()) : m_diskFile.get();
  return true;
}

bool krFile::IsOpen() {
  if (m_diskFile) return m_diskFile->IsOpen();
  return m_memoryStream != nullptr;
}

bool krFile::Close() {
  // The disk file's result has to be taken before the reset destroys the object. With a memory
  // stream, or nothing open, the result is true, so a repeated Close does no harm.
  const bool ok = !m_diskFile || m_diskFile->Close();
  m_diskFile.reset();
  m_memoryStream.reset();
  m_pActive = nullptr;
  return ok;
}

u32 krFile::Serialize(void* data, u32 elementSize, u32 count) {
  return m_pActive ? m_pActive->Serialize(data, elementSize, count) : 0;
}

i32 krFile::Seek(i32 offset, i32 origin) {
  if (m_diskFile) return m_diskFile->Seek(offset, origin);
  if (m_memoryStream) return m_memoryStream->Seek(offset, origin);
  return 0;
}

u32 krFile::Read(void* data, u32 elementSize, u32 count) {
  return m_pActive ? m_pActive->Read(data, elementSize, count) : 0;
}

u32 krFile::Write(const void* data, u32 elementSize, u32 count) {
  return m_pActive ? m_pActive->Write(data, elementSize, count) : 0;
}

void krFile::SetSerializeMode(u32 mode) {
  if (m_pActive) m_pActive->SetSerializeMode(mode);
}

u32 krFile::GetSerializeMode() { return m_pActive ? m_pActive->GetSerializeMode() : 0; }

u32 krFile::GetSize() { return GetLength(); }

u32 krFile::GetLength() {
  if (m_diskFile) return m_diskFile->GetLength();
  if (m_memoryStream) return m_memoryStream->GetSize();
  return 0;
}

u32 krFile::Tell() {
  if (m_diskFile) return m_diskFile->Tell();
  if (m_memoryStream) return m_memoryStream->Tell();
  return 0;
}

i32 krFile::Printf(const char*, ...) {
  KR_LOG(krLOG_FAILED, "Not implemented. Use a krHDFile");
  return 0;
}
