/*
 * Keeps converted textures as uncompressed entries of one zip-style archive per folder. Open reads
 * the central directory into memory as raw bytes and as a map from name to entry; lookups use the
 * map, and only ReadEntry goes back to the file for an entry's data. Store turns a texture into
 * bytes and hands them to Append, which needs the count, offset and raw directory that Open(false)
 * leaves behind and moves them forward after a complete write. No file handle outlives a call. The
 * manager keeps one cache per archive path and forwards to the current one.
 */
#include "Graph3D/LowLevel/kgTextureCache.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Core/krUnzip.h"
#include "Core/krZip.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Win32/plWin32File.h"

using namespace krZipLayout;

namespace {

// The end record holds the entry count in 16 bits, so a larger count could not be written.
constexpr u32 kMaxEntries = 0xFFFF;

// Low byte first, as zip wants it: 0x0102 is stored as 02 01. Higher bits of x are dropped.
void Put16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Closes the file on every path.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

// Leaves the file position right behind the written bytes, which Append uses to write the end
// record without another seek.
bool WriteAt(FILE* f, u64 offset, const void* data, size_t size) {
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fwrite(data, 1, size, f) == size;
}

// The zip time structure counts months from 0, hence the subtraction here and the addition in
// DateOfDos. The packed form has two-second steps, so an odd second does not survive the round
// trip.
u32 DosDateOf(const krDateTime& date) {
  tm_zip t{};
  t.tm_sec = date.GetSecond();
  t.tm_min = date.GetMinute();
  t.tm_hour = date.GetHour();
  t.tm_mday = date.GetDay();
  t.tm_mon = date.GetMonth() - 1;
  t.tm_year = date.GetYear();
  return TmToDosDate(t);
}

krDateTime DateOfDos(u32 dosDate) {
  tm_unz t{};
  DosDateToTm(dosDate, &t);
  krDateTime date;
  date.Set(t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return date;
}

// Only the file name identifies an entry; the folder part of a cache name plays no role in the
// lookup.
krString EntryName(const krString& cacheName) {
  krString name;
  GetFileNameOfPath(name, cacheName);
  return name;
}

}  // namespace

bool kgTextureCache::SetPath(const krString& path) {
  // The caller may pass the reference that GetPath returned, in which case there is nothing to
  // assign.
  if (&path != &m_path) m_path = path;
  // The result of Open is dropped: true tells that the path was taken, not that an archive was
  // found.
  Open(true);
  return true;
}

// Forgets the index but keeps the path. With the map empty, Load finds nothing even though it does
// not test m_open.
void kgTextureCache::Close() {
  m_open = false;
  m_entries.Clear();
  m_central.clear();
  m_centralCount = 0;
  m_centralOffset = 0;
  m_bytesBefore = 0;
}

bool kgTextureCache::Open(bool read) {
  if (read && !FileExists(m_path, true)) return true;
  if (!read) {
    // Once indexed, the directory in memory is kept up to date by Append, so the file need not be
    // read again before each store.
    if (m_open) return true;
    // A new archive starts empty, in a folder made for it.
    krString folder;
    GetFolderOfPath(folder, m_path);
    // Creates each parent in turn, since a folder needs its parent first: "a\b\c" gives "a", then
    // "a\b", then "a\b\c".
    for (u32 i = 1; i <= folder.GetLength(); ++i) {
      if (i < folder.GetLength() && folder[i] != '\\' && folder[i] != '/') continue;
      krString part;
      part.AssignRange(folder, 0, i);
      CreateFolder(part);
    }
    // "wb" would empty an existing archive, so it is used only when there is none. Opening for
    // update also shows that the file can be written.
    FilePtr f(plCrt::Fopen(m_path.GetText(), FileExists(m_path, true) ? "r+b" : "wb"));
    if (!f) {
      KR_LOG(krLOG_FILE, "failed to open texture cache archive : <%s>", m_path.GetText());
      return false;
    }
    // An empty file has no end record to read. It becomes an open archive with a directory offset
    // of 0, so the first entry goes to the start of the file.
    if (fseeko(f.get(), 0, SEEK_END) == 0 && ftello(f.get()) == 0) {
      Close();
      m_open = true;
      return true;
    }
  }
  Close();
  FilePtr f(plCrt::Fopen(m_path.GetText(), "rb"));
  CentralDirectory cd;
  // The size is compared with the file size before the subtraction, because the unsigned
  // difference would otherwise wrap to a huge value.
  bool ok = f && ReadEndOfCentral(f.get(), &cd) && cd.entries <= kMaxEntries && cd.size <= cd.fileSize &&
            cd.offset <= cd.fileSize - cd.size;
  if (ok) {
    m_central.resize(static_cast<size_t>(cd.size));
    ok = fseeko(f.get(), static_cast<off_t>(cd.offset), SEEK_SET) == 0 &&
         std::fread(m_central.data(), 1, m_central.size(), f.get()) == m_central.size();
  }
  // Every record is checked against what remains of the directory and of
  // the file before it is indexed; a later record of a name replaces the
  // earlier one.
  size_t pos = 0;
  for (u32 i = 0; ok && i < cd.entries; ++i) {
    unz_entry_state record{};
    size_t total = 0;
    if (!ReadCentralRecord(m_central.data(), m_central.size(), pos, &record, &total)) {
      ok = false;
      break;
    }
    const unz_file_info& info = record.info;
    Entry e;
    e.dosDate = info.dosDate;
    e.crc = info.crc;
    e.size = info.uncompressed_size;
    // Offsets in the records count from the start of the archive; adding the bytes that lie before
    // it gives a position in the file.
    e.localHeader = cd.bytesBefore + record.offset_curfile;
    // Load copies entry bytes without inflating them, so other entries are left out of the map.
    // Their records stay in m_central and are written back by Append.
    const bool stored = info.compression_method == 0 && info.compressed_size == e.size;
    if (stored && e.localHeader <= cd.fileSize && e.size <= cd.fileSize - e.localHeader) {
      const char* text = reinterpret_cast<const char*>(m_central.data() + pos + kCentralHeaderSize);
      // The name in the record has no terminating zero; the temporary string supplies one.
      const krString name(std::string(text, info.size_filename).c_str());
      bool inserted = false;
      auto* node = m_entries.Insert(name, name, e, &inserted);
      if (!inserted) node->m_value = e;
    }
    pos += total;
  }
  if (!ok) {
    Close();
    KR_LOG(krLOG_FILE, "failed to open texture cache archive : <%s>", m_path.GetText());
    return false;
  }
  // Drops bytes behind the last record, so that Append can put its new record directly after it.
  m_central.resize(pos);
  m_centralCount = cd.entries;
  m_centralOffset = cd.offset;
  m_bytesBefore = cd.bytesBefore;
  m_open = true;
  return true;
}

// Checks every limit before touching the file, then writes local header, data, directory and end
// record in file order. For an empty archive, an 8-character name and 1000 bytes of data, the
// header takes 38 bytes, the directory starts at 1038 and takes 54, and the end record takes 22,
// so the file is 1114 bytes long.
bool kgTextureCache::Append(const krString& name, const u8* data, u32 size, u32 dosDate) {
  if (m_centralCount >= kMaxEntries) return false;
  const u32 nameSize = name.GetLength();
  const u32 crc = static_cast<u32>(crc32(crc32(0L, Z_NULL, 0), data, size));
  const u64 local = m_centralOffset;
  // Zip offsets are 32 bits wide and relative to the start of the archive, while the seeks use
  // positions in the file.
  const u64 relative = local - m_bytesBefore;
  if (relative > 0xFFFFFFFFu) return false;

  std::vector<u8> header;
  Put32(header, kVariantLocalHeader);
  Put16(header, 20);
  Put16(header, 0);
  Put16(header, 0);  // stored
  Put32(header, dosDate);
  Put32(header, crc);
  // Written twice, as compressed and uncompressed size. Open indexes an entry only when the two
  // agree.
  Put32(header, size);
  Put32(header, size);
  Put16(header, nameSize);
  Put16(header, 0);
  header.insert(header.end(), name.GetText(), name.GetText() + nameSize);

  std::vector<u8> record;
  Put32(record, kVariantCentralHeader);
  Put16(record, 20);
  Put16(record, 20);
  Put16(record, 0);
  Put16(record, 0);
  Put32(record, dosDate);
  Put32(record, crc);
  Put32(record, size);
  Put32(record, size);
  Put16(record, nameSize);
  Put16(record, 0);
  Put16(record, 0);
  Put16(record, 0);
  Put16(record, 0);
  Put32(record, 0);
  Put32(record, static_cast<u32>(relative));
  record.insert(record.end(), name.GetText(), name.GetText() + nameSize);

  const u64 newCentral = local + header.size() + size;
  if (newCentral - m_bytesBefore > 0xFFFFFFFFu) return false;
  const size_t oldCentralSize = m_central.size();
  std::vector<u8> end;
  // Built by a lambda because it is needed twice: for the new directory and, after a failure, for
  // the old one.
  auto endRecord = [&](u32 entries, size_t centralSize, u64 centralOffset) {
    end.clear();
    Put32(end, kVariantEndOfCentral);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, entries);
    Put16(end, entries);
    Put32(end, static_cast<u32>(centralSize));
    Put32(end, static_cast<u32>(centralOffset - m_bytesBefore));
    Put16(end, 0);
  };

  FilePtr f(plCrt::Fopen(m_path.GetText(), "r+b"));
  if (!f) return false;
  // Changed before the write succeeds, so the failure path has to shrink it back to
  // oldCentralSize.
  m_central.insert(m_central.end(), record.begin(), record.end());
  endRecord(m_centralCount + 1, m_central.size(), newCentral);
  // The flush brings out errors of buffered writes while the old directory can still be put back.
  bool ok = WriteAt(f.get(), local, header.data(), header.size()) &&
            WriteAt(f.get(), local + header.size(), data, size) &&
            WriteAt(f.get(), newCentral, m_central.data(), m_central.size()) &&
            std::fwrite(end.data(), 1, end.size(), f.get()) == end.size() && std::fflush(f.get()) == 0;
  const u64 newEnd = newCentral + m_central.size() + end.size();
  // Cuts off what the previous file may have held beyond the new end record.
  ok = ok && ftruncate(fileno(f.get()), static_cast<off_t>(newEnd)) == 0;
  if (!ok) {
    // The old directory goes back where it was, through a fresh handle: the
    // failed one may still hold what it could not write.
    f.reset();
    m_central.resize(oldCentralSize);
    endRecord(m_centralCount, m_central.size(), m_centralOffset);
    FilePtr again(plCrt::Fopen(m_path.GetText(), "r+b"));
    const bool restored =
        again && WriteAt(again.get(), m_centralOffset, m_central.data(), m_central.size()) &&
        std::fwrite(end.data(), 1, end.size(), again.get()) == end.size() && std::fflush(again.get()) == 0 &&
        ftruncate(fileno(again.get()), static_cast<off_t>(m_centralOffset + m_central.size() + end.size())) == 0;
    if (!restored) KR_LOG(krLOG_FILE, "failed to open texture cache archive : <%s>", m_path.GetText());
    return false;
  }
  // The members advance only now, so a failed append leaves them describing the old archive.
  ++m_centralCount;
  m_centralOffset = newCentral;
  Entry e{dosDate, crc, size, local};
  bool inserted = false;
  auto* node = m_entries.Insert(name, name, e, &inserted);
  // The map now points to the newer copy; the bytes of the older one remain in the file.
  if (!inserted) node->m_value = e;
  return true;
}

// The result is true on every path. A failure shows only in the log, not to the caller.
bool kgTextureCache::Store(const krString& cacheName, kgTextureDx& texture, const krDateTime& date) {
  if (!Open(false)) return true;
  krStreamBin stream;
  texture.SaveToStream(stream);
  krDateTime when = date;
  // A texture made without a source file comes with the zero date and is dated with the current
  // time.
  if (when == GetZeroDateTime()) when.SetToNow();
  if (stream.GetSize() == 0 || !Append(EntryName(cacheName), stream.GetData(), stream.GetSize(), DosDateOf(when))) {
    KR_LOG(krLOG_FILE, "failed to store <%s> in texture cache archive : <%s>", cacheName.GetText(), m_path.GetText());
  }
  return true;
}

bool kgTextureCache::ReadEntry(const Entry& entry, std::vector<u8>* out) const {
  FilePtr f(plCrt::Fopen(m_path.GetText(), "rb"));
  u8 header[kLocalHeaderSize];
  if (!f || fseeko(f.get(), static_cast<off_t>(entry.localHeader), SEEK_SET) != 0 ||
      std::fread(header, 1, sizeof(header), f.get()) != sizeof(header) ||
      !IsSignature(Get32(header), kLocalHeader, kVariantLocalHeader))
    return false;
  // The name and extra lengths are taken from the local header, because its extra field may differ
  // in length from the one in the central directory.
  const u64 skip = u64{Get16(header + 26)} + Get16(header + 28);
  if (fseeko(f.get(), static_cast<off_t>(skip), SEEK_CUR) != 0) return false;
  out->resize(entry.size);
  if (std::fread(out->data(), 1, out->size(), f.get()) != out->size()) return false;
  return static_cast<u32>(crc32(crc32(0L, Z_NULL, 0), out->data(), entry.size)) == entry.crc;
}

// True means that the bytes were read and passed on; whether a device texture came of them is for
// the caller to check.
bool kgTextureCache::Load(const krString& cacheName, kgTextureDx& texture) {
  const krString name = EntryName(cacheName);
  const Entry* e = m_entries.Find(name);
  std::vector<u8> bytes;
  if (!e || !ReadEntry(*e, &bytes)) return false;
  krStreamBin stream;
  if (!stream.SetData(bytes.data(), static_cast<u32>(bytes.size()))) return false;
  // The levels the entry holds, as the texture stored had them: a texture
  // read back from the cache is the texture that was converted.
  texture.LoadFromStream(stream, D3DX_FROM_FILE);
  texture.SetName(name.GetText());
  return true;
}

bool kgTextureCache::GetDate(const krString& cacheName, krDateTime& date) {
  if (!m_open) return false;
  const Entry* e = m_entries.Find(EntryName(cacheName));
  if (!e) return false;
  date = DateOfDos(e->dosDate);
  return true;
}

bool kgTextureCache::Exists(const krString& cacheName) {
  return m_open && m_entries.Find(EntryName(cacheName)) != nullptr;
}

void kgTextureCacheManager::Open(const krString& folder) {
  krString path = folder;
  MakeFolderPath(path);
  AppendToPath(path, krString("Cache.pak"));
  // A folder opened before gets its existing cache back, so its archive is not indexed again.
  if (kgTextureCachePtr* found = m_caches.Find(path)) {
    m_current = *found;
    return;
  }
  // The custom deleter pairs KR_DELETE with KR_NEW; the default one would call plain delete.
  m_current = kgTextureCachePtr(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureCache), [](kgTextureCache* p) { KR_DELETE(p); });
  m_current->SetPath(path);
  m_caches.Insert(path, path, m_current, nullptr);
}

bool kgTextureCacheManager::Store(const krString& cacheName, kgTextureDx& texture, const krDateTime& date) {
  return m_current && m_current->Store(cacheName, texture, date);
}

bool kgTextureCacheManager::Load(const krString& cacheName, kgTextureDx& texture) {
  return m_current && m_current->Load(cacheName, texture);
}

bool kgTextureCacheManager::GetDate(const krString& cacheName, krDateTime& date) {
  return m_current && m_current->GetDate(cacheName, date);
}

bool kgTextureCacheManager::Exists(const krString& cacheName) { return m_current && m_current->Exists(cacheName); }
