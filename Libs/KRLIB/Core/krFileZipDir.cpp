/*
 * Reads and writes one zip archive through two separate handles. The reading handle has a single
 * current entry, and extraction and the info calls act on it, so a caller must first make the
 * wanted entry current. Lookups by name try an index of saved positions, which IndexEntries fills,
 * and fall back to searching the archive. LocateFile leaves the entry it finds current, while
 * HasFile puts the former one back. Writing adds entries one after another, and Close completes
 * the archive.
 */
#include "Core/krFileZipDir.h"

#include <cstring>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Win32/plShlwapi.h"

namespace {

constexpr u32 kBlock = 8192;

// Index keys are stored in lower case, so insertion and lookup both have to go through here.
krString LowerName(const char* name) {
  krString key(name);
  key.ToLower();
  return key;
}

}  // namespace

krFileZipDir::krFileZipDir() : m_entryMap(100) {}

krFileZipDir::krFileZipDir(const char* path, const char* mode) : m_entryMap(100) { OpenFile(path, mode); }

krFileZipDir::~krFileZipDir() { Close(); }

bool krFileZipDir::OpenFile(const char* path, const char* mode) {
  if (!path || !mode) return false;
  // 'r' is tested first, so a mode with both letters opens for reading. The handle is replaced
  // even when the open fails, which leaves it null.
  if (std::strchr(mode, 'r')) {
    if (m_unzip) unzClose(m_unzip);
    m_unzip = unzOpen(path);
    if (!m_unzip) {
      KR_LOG(krLOG_WARNING_FILE, "cannot open zip %s", path);
      return false;
    }
    return true;
  }
  if (std::strchr(mode, 'w')) {
    m_signature = std::strstr(mode, "pk") == nullptr;
    // Appending needs both 'w' and 'a' in the mode and a file that already exists; otherwise "wa"
    // creates a new archive.
    bool append = std::strchr(mode, 'a') && FileExists(krString(path), false);
    if (m_zip) zipClose(m_zip, nullptr, m_signature ? 1 : 0);
    m_zip = zipOpen(path, append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!m_zip) {
      KR_LOG(krLOG_FILE, "zipOpen has failed - file:<%s> mode:<%s>", path, mode);
      return false;
    }
    return true;
  }
  KR_LOG(krLOG_WARNING_FILE, "cannot open zip %s", path);
  return false;
}

bool krFileZipDir::Close() {
  // A failure to close the reading side is only logged. The result reports the writing side alone,
  // because zipClose still has the central directory to write.
  if (m_unzip && unzClose(m_unzip) != UNZ_OK) KR_LOG(krLOG_FILE, "Close : Error closing zip file (unzip)");
  m_unzip = nullptr;
  bool ok = true;
  if (m_zip && zipClose(m_zip, nullptr, m_signature ? 1 : 0) != ZIP_OK) {
    KR_LOG(krLOG_FILE, "Close : Error closing zip file (zip)");
    ok = false;
  }
  m_zip = nullptr;
  return ok;
}

bool krFileZipDir::GoToFirstFile() { return m_unzip && unzGoToFirstFile(m_unzip) == UNZ_OK; }

bool krFileZipDir::GoToNextFile() { return m_unzip && unzGoToNextFile(m_unzip) == UNZ_OK; }

u32 krFileZipDir::ReadCatalog() {
  unz_global_info info{};
  int err = m_unzip ? unzGetGlobalInfo(m_unzip, &info) : UNZ_PARAMERROR;
  if (err != UNZ_OK) {
    KR_LOG(krLOG_FILE, "ReadCatalog : Error %d using unzGetGlobalInfo", err);
    return 0;
  }
  // The reader has checked the count against the size of the directory.
  m_entryCount = info.number_entry;
  // The records are sized before the loop because each one is filled in place; record i belongs to
  // name i.
  m_catalogue.assign(m_entryCount, unz_entry_state{});
  unzGoToFirstFile(m_unzip);
  m_names.clear();
  char name[256];
  for (u32 i = 0; i < m_entryCount; ++i) {
    err = unzGetCurrentFileInfo(m_unzip, &m_catalogue[i], name, sizeof(name), nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) {
      KR_LOG(krLOG_FILE, "ReadCatalog : Error %d using unzGetCurrentFileInfo", err);
      return 0;
    }
    m_names.emplace_back(name);
    // No step is made after the last entry, since the end of the list would come back as an error
    // code and be logged. With 3 entries there are 2 steps.
    if (i + 1 < m_entryCount) {
      err = unzGoToNextFile(m_unzip);
      if (err != UNZ_OK) {
        KR_LOG(krLOG_FILE, "Error %d with zipfile in ReadCatalog using unzGoToNextFile", err);
        break;
      }
    }
  }
  unzGoToFirstFile(m_unzip);
  return m_entryCount;
}

// The loop stops only on a code other than UNZ_OK, so this never returns UNZ_OK; reaching the end
// of the list is the normal way out. When two names differ only in case, the later entry replaces
// the earlier one.
i32 krFileZipDir::IndexEntries() {
  if (!m_unzip) return UNZ_PARAMERROR;
  char name[1024];
  int err = unzGoToFirstFile(m_unzip);
  while (err == UNZ_OK) {
    unz_entry_state record{};
    err = unzGetCurrentFileInfo(m_unzip, &record, name, sizeof(name), nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) break;
    m_entryMap[LowerName(name)] = record;
    err = unzGoToNextFile(m_unzip);
  }
  return err;
}

bool krFileZipDir::LocateFile(const char* name) {
  if (!m_unzip || !name) return false;
  // An indexed name jumps straight to its saved position. The search below also makes this work on
  // an archive that was never indexed.
  auto it = m_entryMap.find(LowerName(name));
  if (it != m_entryMap.end()) return RestoreZipEntryState(m_unzip, &it->second) == UNZ_OK;
  return unzLocateFile(m_unzip, name, 2) == UNZ_OK;
}

bool krFileZipDir::HasFile(const char* name) {
  if (!m_unzip) return false;
  // The lookup moves the current entry, so its state is saved and restored; a caller walking the
  // archive can ask about other names without losing its place.
  unz_entry_state saved{};
  bool hadCurrent = unzGetCurrentFileInfo(m_unzip, &saved, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  bool found = LocateFile(name);
  if (hadCurrent) RestoreZipEntryState(m_unzip, &saved);
  return found;
}

bool krFileZipDir::RestorePosition(const unz_entry_state& record) {
  return m_unzip && RestoreZipEntryState(m_unzip, &record) == UNZ_OK;
}

bool krFileZipDir::HasPlausibleSizes(const unz_entry_state& record) const {
  return m_unzip && unzEntrySizesPlausible(m_unzip, record);
}

krString krFileZipDir::GetCurrentFileName() {
  char name[256];
  int err =
      m_unzip ? unzGetCurrentFileInfo(m_unzip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0) : UNZ_PARAMERROR;
  if (err != UNZ_OK) {
    KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzGetCurrentFileInfo", err);
    return krString();
  }
  return krString(name);
}

bool krFileZipDir::GetCurrentFileInfo(unz_entry_state* record, krString* name) {
  if (!m_unzip) return false;
  char buffer[1024];
  if (unzGetCurrentFileInfo(m_unzip, record, buffer, sizeof(buffer), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (name) name->Assign(buffer);
  return true;
}

// Leaves the entry current. An empty entry gives 0 just as a missing one does.
u64 krFileZipDir::GetDeclaredSize(const char* name) {
  unz_entry_state record{};
  if (!LocateFile(name) || !GetCurrentFileInfo(&record, nullptr)) return 0;
  return record.info.uncompressed_size;
}

krDateTime krFileZipDir::GetFileDateTime(const char* name) {
  krDateTime date;
  unz_entry_state record{};
  // An indexed name is answered from its saved record and the current entry stays put; otherwise
  // LocateFile moves it.
  auto it = name ? m_entryMap.find(LowerName(name)) : m_entryMap.end();
  if (it != m_entryMap.end()) {
    record = it->second;
  } else if (!LocateFile(name) ||
             unzGetCurrentFileInfo(m_unzip, &record, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return date;  // not in the archive: the zero date-time
  }
  const tm_unz& t = record.info.tmu_date;
  // The zip library counts months from 0 and krDateTime from 1, so January goes from 0 to 1.
  // AddFile does the reverse.
  date.Set(t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return date;
}

bool krFileZipDir::ExtractCurrentFile(krStreamOut* stream, bool binary) {
  unz_entry_state record{};
  int err = m_unzip ? unzGetCurrentFileInfo(m_unzip, &record, nullptr, 0, nullptr, 0, nullptr, 0) : UNZ_PARAMERROR;
  if (err != UNZ_OK) {
    KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzGetCurrentFileInfo", err);
    return false;
  }
  err = unzOpenCurrentFile(m_unzip);
  if (err != UNZ_OK) {
    KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzOpenCurrentFile", err);
    return false;
  }
  // A memory stream that already holds room for the whole entry (the
  // registry allocates it) is filled in place; others grow as data comes.
  krStreamBin* memory = dynamic_cast<krStreamBin*>(stream);
  // The sum is taken in 64 bits because a 32-bit one could wrap and seem to fit. With a capacity
  // of 8192 and an entry of 8000 bytes, position 100 ends at 8100 and is filled in place, while
  // position 200 would end at 8200 and takes the block loop.
  if (memory && memory->GetData() &&
      static_cast<u64>(memory->Tell()) + record.info.uncompressed_size <= memory->GetCapacity()) {
    return ExtractIntoMemory(memory, record, binary);
  }
  u8 block[kBlock];
  for (;;) {
    int n = unzReadCurrentFile(m_unzip, block, kBlock);
    if (n < 0) {
      KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzReadCurrentFile", n);
      unzCloseCurrentFile(m_unzip);
      return false;
    }
    if (n == 0) {
      unzCloseCurrentFile(m_unzip);
      return true;
    }
    // Text mode replaces each carriage return with a space instead of removing it, so the length
    // still matches the entry's declared size.
    if (!binary) {
      for (int i = 0; i < n; ++i) {
        if (block[i] == 13) block[i] = 32;
      }
    }
    // The block is written as one element of n bytes, so any result but 1 means it was not fully
    // written. A null stream fails at the first block, yet an empty entry never gets here.
    if (!stream || stream->Write(block, static_cast<u32>(n), 1) != 1) {
      KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error writing to stream");
      unzCloseCurrentFile(m_unzip);
      return false;
    }
  }
}

// The same steps straight into a memory stream's buffer: the entry is
// inflated in one go where its size is known, without block copies.
bool krFileZipDir::ExtractIntoMemory(krStreamBin* stream, const unz_entry_state& record, bool binary) {
  const u32 size = record.info.uncompressed_size;
  u8* at = stream->BeginDirectWrite(size);
  if (!at) {
    KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error writing to stream");
    unzCloseCurrentFile(m_unzip);
    return false;
  }
  u32 done = 0;
  for (;;) {
    u32 room = size - done;
    // Once the declared size has been read, room is 0 and one byte is asked for instead. The
    // reader gives nothing past the declared size, so that call returns 0 and ends the loop.
    int n = unzReadCurrentFile(m_unzip, at + done, room ? room : 1);
    if (n < 0) {
      KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzReadCurrentFile", n);
      unzCloseCurrentFile(m_unzip);
      return false;
    }
    if (n == 0) break;
    done += static_cast<u32>(n);
  }
  unzCloseCurrentFile(m_unzip);
  if (!binary) {
    for (u32 i = 0; i < done; ++i) {
      if (at[i] == 13) at[i] = 32;
    }
  }
  // The stream is told the count actually read, and only on success; the error paths return
  // without this call.
  stream->EndDirectWrite(done);
  return true;
}

bool krFileZipDir::ExtractFile(const char* name, krStreamOut* stream) {
  if (!LocateFile(name)) return false;
  // Extraction by name is always binary, so carriage returns are kept.
  return ExtractCurrentFile(stream, true);
}

bool krFileZipDir::AddFile(const char* name, krStreamIO* stream, u32 size, const krDateTime& date, bool stored) {
  if (!m_zip || !name) return false;
  zip_fileinfo info{};
  info.tmz_date.tm_sec = date.GetSecond();
  info.tmz_date.tm_min = date.GetMinute();
  info.tmz_date.tm_hour = date.GetHour();
  info.tmz_date.tm_mday = date.GetDay();
  info.tmz_date.tm_mon = date.GetMonth() - 1;
  info.tmz_date.tm_year = date.GetYear();
  // Method 0 stores the bytes as they are and method 8 deflates them.
  int method = stored ? 0 : 8;
  int level = stored ? 0 : 8;
  // The signature flag comes from the open mode and is passed to zipClose too, so the entries and
  // the end of the archive use the same variant.
  if (zipOpenNewFileInZip(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, method, level, m_signature ? 1 : 0) !=
      ZIP_OK) {
    KR_LOG(krLOG_FILE, "error in opening %s in zipfile\n", name);
    return false;
  }
  std::vector<u8> block(kBlock);
  // The stream must supply size bytes from where it stands, and a short read fails the call. 20000
  // bytes go as 8192, 8192 and 3616. With size 0 the stream is not touched and may be null.
  for (u32 left = size; left > 0;) {
    u32 n = left < kBlock ? left : kBlock;
    if (!stream || stream->Read(block.data(), 1, n) != n) {
      KR_LOG(krLOG_FILE, "AddFile : error in reading stream\n");
      return false;
    }
    if (zipWriteInFileInZip(m_zip, block.data(), n) < 0) {
      KR_LOG(krLOG_FILE, "AddFile : error in writing %s in zipfile\n", name);
      return false;
    }
    left -= n;
  }
  if (zipCloseFileInZip(m_zip) != ZIP_OK) {
    KR_LOG(krLOG_FILE, "AddFile : error in closing %s in zipfile\n", name);
    return false;
  }
  return true;
}

bool krFileZipDir::AddFileUndated(const char* name, krStreamIO* stream, u32 size, bool stored) {
  return AddFile(name, stream, size, m_undatedDate, stored);
}
