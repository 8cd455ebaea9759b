/*
 * Holds bytes in one buffer with a single position shared by reads and writes, and a size that
 * marks where the readable content ends within the capacity. Write and BeginDirectWrite get their
 * space from MakeRoom, which creates or enlarges the buffer; the position then advances, and the
 * size rises only when the position passes it. Replacing or growing the buffer can move it, so a
 * pointer from GetData must be fetched again afterwards.
 */
#include "Core/krStreamBin.h"

#include <cstring>

#include "Core/krFile.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"

namespace {

// (x + 15) with the low four bits cleared; 0 when that does not fit in 32 bits.
u32 RoundUp16(u64 x) {
  // 17 gives 32 and 32 stays 32. A 32-bit sum would wrap near the top of the range and pass as a
  // small capacity.
  u64 r = (x + 15) & ~static_cast<u64>(15);
  return r > 0xFFFFFFF0u ? 0 : static_cast<u32>(r);
}

}  // namespace

krStreamBin::~krStreamBin() { FreeBuffer(); }

void krStreamBin::FreeBuffer() {
  if (m_pData && m_ownsData) KR_FREE(m_pData);
  m_pData = nullptr;
}

bool krStreamBin::TakeBuffer(u32 capacity) {
  FreeBuffer();
  m_capacity = 0;
  // A capacity of 0 still gets a block, so a non-null pointer means that a buffer exists even for
  // an empty stream.
  m_pData = static_cast<u8*>(KR_ALLOC(capacity ? capacity : 16, krMEMCAT_DEFAULT));
  if (!m_pData) return false;
  m_capacity = capacity;
  m_ownsData = 1;
  m_growable = 1;
  return true;
}

bool krStreamBin::Allocate(u32 n) {
  u32 capacity = RoundUp16(n);
  // A capacity of 0 is right for n = 0 and means overflow for any other n.
  if (n && !capacity) return false;
  if (!TakeBuffer(capacity)) return false;
  m_size = n;
  m_accessMode = krSTREAM_MEMORY;
  return true;
}

bool krStreamBin::SetData(const void* source, u32 n, u32 sizeOverride) {
  if (n && !source) return false;
  // The old buffer is freed here, before the copy, so the source must not point into this stream's
  // own data.
  if (!Allocate(n)) return false;
  if (n) std::memcpy(m_pData, source, n);
  m_position = 0;
  // A size past the copied bytes would let reads run over the buffer.
  m_size = (sizeOverride && sizeOverride <= n) ? sizeOverride : n;
  return true;
}

void krStreamBin::Release() {
  FreeBuffer();
  m_accessMode = krSTREAM_CLOSED;
}

// A fresh buffer for the first write, or a larger one (growable streams).
bool krStreamBin::MakeRoom(u32 b) {
  if (!m_pData) {
    if (!TakeBuffer(RoundUp16(b))) return false;
    m_size = b;
    m_accessMode = krSTREAM_MEMORY;
  }
  if (static_cast<u64>(m_position) + b <= m_capacity) return true;
  if (!m_growable) return false;
  // Small writes double the capacity and larger ones add their own length: at capacity 16 and
  // position 16, 8 bytes lead to 32, while 100 bytes ask for 116 and get 128.
  u64 wanted = b < m_capacity ? 2 * static_cast<u64>(m_capacity) : static_cast<u64>(m_capacity) + b;
  u32 capacity = RoundUp16(wanted);
  // Doubling may pass the 32-bit limit and round to 0; the exact need is then tried before giving
  // up.
  if (capacity < static_cast<u64>(m_position) + b) capacity = RoundUp16(static_cast<u64>(m_position) + b);
  if (!capacity) return false;
  void* grown = KR_REALLOC(m_pData, capacity, krMEMCAT_DEFAULT);
  if (!grown) return false;
  m_pData = static_cast<u8*>(grown);
  m_capacity = capacity;
  return true;
}

u32 krStreamBin::Write(const void* data, u32 elementSize, u32 count) {
  const u64 bytes = static_cast<u64>(elementSize) * count;
  if (bytes == 0 || !data) return 0;
  if (bytes > 0xFFFFFFF0u) return 0;
  const u32 b = static_cast<u32>(bytes);
  if (!MakeRoom(b)) {
    // A fixed buffer takes the whole elements that fit.
    if (!m_pData || m_growable || m_position >= m_capacity) return 0;
    // With 10 bytes free and elements of 4, two elements go in and 2 bytes stay unused.
    u32 n = (m_capacity - m_position) / elementSize;
    if (n == 0) return 0;
    std::memcpy(m_pData + m_position, data, static_cast<size_t>(n) * elementSize);
    m_position += n * elementSize;
    if (m_size < m_position) m_size = m_position;
    return n;
  }
  std::memcpy(m_pData + m_position, data, b);
  m_position += b;
  if (m_size < m_position) m_size = m_position;
  return count;
}

u8* krStreamBin::BeginDirectWrite(u32 bytes) {
  if (bytes > 0xFFFFFFF0u) return nullptr;
  if (!m_pData) {
    // A first buffer, whose size counts only what is then written.
    if (!TakeBuffer(RoundUp16(bytes))) return nullptr;
    m_size = 0;
    m_accessMode = krSTREAM_MEMORY;
  }
  // The pointer holds only until the buffer is next grown or replaced, and neither position nor
  // size counts the bytes before EndDirectWrite.
  if (!MakeRoom(bytes)) return nullptr;
  return m_pData + m_position;
}

void krStreamBin::EndDirectWrite(u32 written) {
  if (static_cast<u64>(m_position) + written > m_capacity) written = m_capacity - m_position;
  m_position += written;
  if (m_size < m_position) m_size = m_position;
}

u32 krStreamBin::Read(void* data, u32 elementSize, u32 count) {
  const u64 bytes = static_cast<u64>(elementSize) * count;
  if (bytes == 0 || !data || !m_pData || m_position >= m_size) return 0;
  // The zero check on the byte total above also keeps an element size of 0 from reaching this
  // division. A partial element at the end stays unread.
  u32 n = (m_size - m_position) / elementSize;
  if (n > count) n = count;
  if (n == 0) return 0;
  std::memcpy(data, m_pData + m_position, static_cast<size_t>(n) * elementSize);
  m_position += n * elementSize;
  return n;
}

i32 krStreamBin::Seek(i32 offset, i32 origin) {
  i64 base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = m_position;
      break;
    case 2:
      base = m_size;
      break;
    default:
      return -1;
  }
  // Summed in 64 bits, as a position above 2^31 does not fit an i32. A target equal to the size is
  // accepted, which lets a write append.
  i64 target = base + offset;
  if (target < 0) return -1;
  if (target > m_size) return 1;
  m_position = static_cast<u32>(target);
  return 0;
}

bool krStreamBin::LoadFile(const char* path) {
  if (!path) return false;
  // A registered archive entry wins over a file of the same path on disk.
  if (krFileZipDirManager* registry = krFileZipDirManager::Instance()) {
    if (const krFileZipDirEntry* entry = registry->Find(path)) return entry->Extract(this, true);
  }
  krFile file;
  file.Open(path, "rb");
  if (!file.IsOpen()) KR_LOG(krLOG_FILE, "failed to open file <%s>", path);
  if (!file.IsOpen()) {
    krString folder;
    GetCurrentFolder(folder);
    KR_LOG(krLOG_FAILED, "file not opened <%s> <%s>", path, folder.GetText());
    return false;
  }
  u32 length = file.GetLength();
  if (!Allocate(length)) return false;
  // A file that shrank meanwhile leaves no unread bytes in the content.
  m_size = length ? file.Read(m_pData, 1, length) : 0;
  file.Close();
  return true;
}
