#include "Core/krUnzip.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Win32/plShlwapi.h"
#include "Win32/plWin32File.h"

using namespace krZipLayout;

namespace {

constexpr size_t kInputBlock = 1 << 16;
// A read that asks for the whole rest of an entry takes its whole compressed
// rest at once (up to this much), so inflate finishes in one call and keeps
// no window copy of its output.
constexpr u64 kWholeInputLimit = 256u << 20;
// Entries up to this many compressed bytes are read with their local header.
constexpr u64 kTogetherLimit = 64u << 10;
constexpr size_t kNoRecord = static_cast<size_t>(-1);
// Input kept between entries: enough for every small entry and its header.
constexpr size_t kKeptInput = 2 * kTogetherLimit;

struct OpenEntry {
  bool open = false;
  bool deflated = false;
  bool zInit = false;     // the inflater is set up; it lives as long as the archive
  bool finished = false;  // every byte delivered and checked
  z_stream z{};
  u64 dataPos = 0;        // next compressed byte in the file
  u64 compRemaining = 0;  // compressed bytes not yet read from the file
  u64 uncompRemaining = 0;
  u32 crc = 0;
  u32 expectedCrc = 0;
  std::vector<u8> input;
};

struct Archive {
  FILE* file = nullptr;
  CentralDirectory cd;
  std::vector<u8> central;  // the whole central directory
  bool currentValid = false;
  u32 currentIndex = 0;
  size_t currentRecord = kNoRecord;  // offset of the current record in central
  unz_entry_state current{};
  std::unordered_map<u32, std::pair<size_t, u32>> byOffset;  // built on demand
  OpenEntry entry;
};

Archive* Get(unzFile f) { return static_cast<Archive*>(f); }

bool ReadAt(Archive* a, u64 pos, void* out, size_t n) {
  if (pos > a->cd.fileSize || n > a->cd.fileSize - pos) return false;
  // Positioned reads straight from the descriptor: no seek, and no copy
  // through the stream's buffer (the stdio position is not used for reading).
  const int fd = fileno(a->file);
  u8* to = static_cast<u8*>(out);
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    pos += static_cast<u64>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Parses the central record at offset pos of the directory into state.
int ParseRecord(const Archive* a, size_t pos, unz_entry_state* state, size_t* recordSize) {
  return ReadCentralRecord(a->central.data(), a->central.size(), pos, state, recordSize) ? UNZ_OK : UNZ_BADZIPFILE;
}

int SetCurrent(Archive* a, size_t pos, u32 index) {
  unz_entry_state s{};
  int err = ParseRecord(a, pos, &s, nullptr);
  if (err != UNZ_OK) {
    a->currentValid = false;
    return err;
  }
  a->current = s;
  a->currentRecord = pos;
  a->currentIndex = index;
  a->currentValid = true;
  return UNZ_OK;
}

// Finds the central record of the current entry after a restored state.
bool FindCurrentRecord(Archive* a) {
  if (a->currentRecord != kNoRecord) return true;
  if (a->byOffset.empty()) {
    size_t pos = 0;
    for (u32 i = 0; i < a->cd.entries; ++i) {
      unz_entry_state s{};
      size_t size = 0;
      if (ParseRecord(a, pos, &s, &size) != UNZ_OK) break;
      a->byOffset.emplace(s.offset_curfile, std::make_pair(pos, i));
      pos += size;
    }
  }
  auto it = a->byOffset.find(a->current.offset_curfile);
  if (it == a->byOffset.end()) return false;
  a->currentRecord = it->second.first;
  a->currentIndex = it->second.second;
  return true;
}

// Ends the open entry. The inflater stays set up for the next one; an input
// buffer grown for a large entry is given back.
void EndEntry(OpenEntry& e) {
  e.open = false;
  e.finished = false;
  if (e.input.capacity() > kKeptInput) {
    std::vector<u8>().swap(e.input);
  } else {
    e.input.clear();
  }
}

// Ends the inflater with the archive.
void EndInflater(OpenEntry& e) {
  if (e.zInit) inflateEnd(&e.z);
  e.zInit = false;
}

bool EqualNames(const char* a, const char* b, size_t n, bool caseSensitive) {
  if (caseSensitive) return std::memcmp(a, b, n) == 0;
  for (size_t i = 0; i < n; ++i) {
    if (plWin32::ToLowerAnsi(a[i]) != plWin32::ToLowerAnsi(b[i])) return false;
  }
  return true;
}

// Checks the end of an entry: every declared byte and the CRC-32.
int FinishEntry(OpenEntry& e) {
  e.finished = true;
  if (e.uncompRemaining != 0) return UNZ_BADZIPFILE;
  if (e.crc != e.expectedCrc) return UNZ_CRCERROR;
  return UNZ_EOF;
}

// An inflate failure as the unz interface reports it: damaged or unusable
// compressed data is a bad archive, a failure of the inflater itself an
// internal error, a failed system call UNZ_ERRNO.
int UnzErrorOfInflate(int zlibCode) {
  switch (zlibCode) {
    case Z_ERRNO:
      return UNZ_ERRNO;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
      return UNZ_BADZIPFILE;
    default:
      return UNZ_INTERNALERROR;  // Z_STREAM_ERROR, Z_MEM_ERROR, Z_VERSION_ERROR
  }
}

}  // namespace

namespace krZipLayout {

void DosDateToTm(u32 dosDate, tm_unz* out) {
  u32 date = dosDate >> 16;
  out->tm_mday = date & 0x1F;
  out->tm_mon = ((date >> 5) & 0x0F) - 1;  // 0xFFFFFFFF for a zero date
  out->tm_year = ((date >> 9) & 0x7F) + 1980;
  out->tm_hour = (dosDate & 0xF800) >> 11;
  out->tm_min = (dosDate & 0x07E0) >> 5;
  out->tm_sec = 2 * (dosDate & 0x1F);
}

bool ReadEndOfCentral(FILE* file, CentralDirectory* out) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  if (end < static_cast<off_t>(kEndOfCentralSize)) return false;
  u64 size = static_cast<u64>(end);
  // The end record lies within the last 22 + 65535 bytes (its comment).
  u64 window = std::min<u64>(size, kEndOfCentralSize + 0xFFFF);
  std::vector<u8> tail(static_cast<size_t>(window));
  if (fseeko(file, static_cast<off_t>(size - window), SEEK_SET) != 0) return false;
  if (std::fread(tail.data(), 1, tail.size(), file) != tail.size()) return false;
  for (size_t i = tail.size() - kEndOfCentralSize + 1; i-- > 0;) {
    const u8* p = tail.data() + i;
    if (!IsSignature(Get32(p), kEndOfCentral, kVariantEndOfCentral)) continue;
    u16 disk = Get16(p + 4);
    u16 cdDisk = Get16(p + 6);
    u16 entriesHere = Get16(p + 8);
    u16 entries = Get16(p + 10);
    u32 cdSize = Get32(p + 12);
    u32 cdOffset = Get32(p + 16);
    u16 comment = Get16(p + 20);
    u64 endPos = size - window + i;
    if (disk != 0 || cdDisk != 0 || entriesHere != entries) return false;  // spanned archives
    if (static_cast<u64>(cdOffset) + cdSize > endPos) return false;        // outside the file
    if (static_cast<u64>(entries) * kCentralHeaderSize > cdSize) return false;
    out->fileSize = size;
    out->endOffset = endPos;
    out->bytesBefore = endPos - (static_cast<u64>(cdOffset) + cdSize);
    out->offset = static_cast<u64>(cdOffset) + out->bytesBefore;
    out->size = cdSize;
    out->entries = entries;
    out->commentSize = std::min<u32>(comment, static_cast<u32>(size - endPos - kEndOfCentralSize));
    return true;
  }
  return false;
}

bool ReadCentralRecord(const u8* directory, size_t size, size_t pos, unz_entry_state* state, size_t* recordSize) {
  if (pos > size || size - pos < kCentralHeaderSize) return false;
  const u8* p = directory + pos;
  if (!IsSignature(Get32(p), kCentralHeader, kVariantCentralHeader)) return false;
  unz_file_info& i = state->info;
  i.version = Get16(p + 4);
  i.version_needed = Get16(p + 6);
  i.flag = Get16(p + 8);
  i.compression_method = Get16(p + 10);
  i.dosDate = Get32(p + 12);
  i.crc = Get32(p + 16);
  i.compressed_size = Get32(p + 20);
  i.uncompressed_size = Get32(p + 24);
  i.size_filename = Get16(p + 28);
  i.size_file_extra = Get16(p + 30);
  i.size_file_comment = Get16(p + 32);
  i.disk_num_start = Get16(p + 34);
  i.internal_fa = Get16(p + 36);
  i.external_fa = Get32(p + 38);
  state->offset_curfile = Get32(p + 42);
  DosDateToTm(i.dosDate, &i.tmu_date);
  const size_t total =
      kCentralHeaderSize + static_cast<size_t>(i.size_filename) + i.size_file_extra + i.size_file_comment;
  if (size - pos < total) return false;
  if (recordSize) *recordSize = total;
  return true;
}

}  // namespace krZipLayout

namespace {

bool SizesFitMethod(const unz_file_info& info) {
  if (info.compression_method == 0) return info.compressed_size == info.uncompressed_size;
  if (info.compression_method == Z_DEFLATED) {
    return static_cast<u64>(info.uncompressed_size) <= static_cast<u64>(info.compressed_size) * 1032u + 1024u;
  }
  return false;
}

}  // namespace

bool unzEntrySizesPlausible(unzFile file, const unz_entry_state& state) {
  Archive* a = Get(file);
  if (!a || !SizesFitMethod(state.info)) return false;
  u64 data = static_cast<u64>(state.offset_curfile) + a->cd.bytesBefore + kLocalHeaderSize;
  return data <= a->cd.fileSize && a->cd.fileSize - data >= state.info.compressed_size;
}

unzFile unzOpen(const char* path) {
  if (!path) return nullptr;
  FILE* f = plCrt::Fopen(path, "rb");
  if (!f) return nullptr;
  Archive* a = new Archive;
  a->file = f;
  bool ok = ReadEndOfCentral(f, &a->cd);
  if (ok) {
    a->central.resize(static_cast<size_t>(a->cd.size));
    ok = ReadAt(a, a->cd.offset, a->central.data(), a->central.size());
  }
  if (!ok) {
    std::fclose(f);
    delete a;
    return nullptr;
  }
  unzGoToFirstFile(a);
  return a;
}

int unzClose(unzFile file) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  EndEntry(a->entry);
  EndInflater(a->entry);
  int r = std::fclose(a->file) == 0 ? UNZ_OK : UNZ_ERRNO;
  delete a;
  return r;
}

int unzGetGlobalInfo(unzFile file, unz_global_info* info) {
  Archive* a = Get(file);
  if (!a || !info) return UNZ_PARAMERROR;
  info->number_entry = a->cd.entries;
  info->size_comment = a->cd.commentSize;
  return UNZ_OK;
}

int unzGoToFirstFile(unzFile file) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  if (a->cd.entries == 0) {
    a->currentValid = false;
    return UNZ_END_OF_LIST_OF_FILE;
  }
  return SetCurrent(a, 0, 0);
}

int unzGoToNextFile(unzFile file) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  if (!a->currentValid || !FindCurrentRecord(a)) return UNZ_END_OF_LIST_OF_FILE;
  if (a->currentIndex + 1 >= a->cd.entries) return UNZ_END_OF_LIST_OF_FILE;
  size_t size = 0;
  unz_entry_state s{};
  int err = ParseRecord(a, a->currentRecord, &s, &size);
  if (err != UNZ_OK) return err;
  return SetCurrent(a, a->currentRecord + size, a->currentIndex + 1);
}

int unzLocateFile(unzFile file, const char* name, int caseSensitivity) {
  Archive* a = Get(file);
  if (!a || !name) return UNZ_PARAMERROR;
  if (std::strlen(name) > 0xFFFF) return UNZ_PARAMERROR;
  const size_t length = std::strlen(name);
  const bool exact = caseSensitivity == 1;
  size_t pos = 0;
  for (u32 i = 0; i < a->cd.entries; ++i) {
    unz_entry_state s{};
    size_t size = 0;
    if (ParseRecord(a, pos, &s, &size) != UNZ_OK) break;
    const char* stored = reinterpret_cast<const char*>(a->central.data() + pos + kCentralHeaderSize);
    if (s.info.size_filename == length && EqualNames(stored, name, length, exact)) {
      a->current = s;
      a->currentRecord = pos;
      a->currentIndex = i;
      a->currentValid = true;
      return UNZ_OK;
    }
    pos += size;
  }
  return UNZ_END_OF_LIST_OF_FILE;
}

int unzGetCurrentFileInfo(unzFile file, unz_entry_state* state, char* name, u32 nameSize, void* extra, u32 extraSize,
                          char* comment, u32 commentSize) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  if (!a->currentValid) return UNZ_END_OF_LIST_OF_FILE;
  if (state) *state = a->current;
  if ((name && nameSize) || (extra && extraSize) || (comment && commentSize)) {
    if (!FindCurrentRecord(a)) return UNZ_BADZIPFILE;
    const unz_file_info& i = a->current.info;
    const u8* p = a->central.data() + a->currentRecord + kCentralHeaderSize;  // checked by ParseRecord
    if (name && nameSize) {
      u32 n = std::min(i.size_filename, nameSize - 1);
      std::memcpy(name, p, n);
      name[n] = '\0';
    }
    p += i.size_filename;
    if (extra && extraSize) std::memcpy(extra, p, std::min(i.size_file_extra, extraSize));
    p += i.size_file_extra;
    if (comment && commentSize) {
      u32 n = std::min(i.size_file_comment, commentSize - 1);
      std::memcpy(comment, p, n);
      comment[n] = '\0';
    }
  }
  return UNZ_OK;
}

int RestoreZipEntryState(unzFile file, const unz_entry_state* state) {
  Archive* a = Get(file);
  if (!a || !state) return UNZ_PARAMERROR;
  a->current = *state;
  a->currentValid = true;
  a->currentRecord = kNoRecord;
  return UNZ_OK;
}

int unzOpenCurrentFile(unzFile file) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  if (!a->currentValid) return UNZ_PARAMERROR;
  EndEntry(a->entry);
  const unz_file_info& i = a->current.info;
  if (i.flag & 1) return UNZ_BADZIPFILE;  // encrypted entries are not read
  if (!SizesFitMethod(i)) return UNZ_BADZIPFILE;

  u64 local = static_cast<u64>(a->current.offset_curfile) + a->cd.bytesBefore;
  OpenEntry& e = a->entry;
  e.deflated = i.compression_method == Z_DEFLATED;
  // A small deflated entry is read with its local header in one go, where
  // the local name and extra field are as long as the central ones (the
  // usual case); otherwise its data is read as it is inflated.
  const u64 guessedData = local + kLocalHeaderSize + i.size_filename + i.size_file_extra;
  const bool together = e.deflated && i.compressed_size <= kTogetherLimit && guessedData <= a->cd.fileSize &&
                        a->cd.fileSize - guessedData >= i.compressed_size;
  u8 h[kLocalHeaderSize];
  if (together) {
    const size_t n = static_cast<size_t>(guessedData - local + i.compressed_size);
    if (e.input.size() < n) e.input.resize(n);
    if (!ReadAt(a, local, e.input.data(), n)) return UNZ_BADZIPFILE;
    std::memcpy(h, e.input.data(), sizeof(h));
  } else if (!ReadAt(a, local, h, sizeof(h))) {
    return UNZ_BADZIPFILE;
  }
  if (!IsSignature(Get32(h), kLocalHeader, kVariantLocalHeader)) return UNZ_BADZIPFILE;
  u64 data = local + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
  if (data > a->cd.fileSize || a->cd.fileSize - data < i.compressed_size) return UNZ_BADZIPFILE;

  e.dataPos = data;
  e.compRemaining = i.compressed_size;
  e.uncompRemaining = i.uncompressed_size;
  e.crc = crc32(0L, Z_NULL, 0);
  e.expectedCrc = i.crc;
  e.finished = false;
  if (e.deflated) {
    // One inflater serves every entry of the archive: set up once, reset
    // for each entry.
    if (!e.zInit) {
      e.z = z_stream{};
      if (inflateInit2(&e.z, -MAX_WBITS) != Z_OK) return UNZ_INTERNALERROR;
      e.zInit = true;
    } else if (inflateReset(&e.z) != Z_OK) {
      return UNZ_INTERNALERROR;
    }
    e.z.next_in = nullptr;
    e.z.avail_in = 0;
    if (together && data == guessedData) {
      e.z.next_in = e.input.data() + (data - local);
      e.z.avail_in = static_cast<uInt>(i.compressed_size);
      e.dataPos += i.compressed_size;
      e.compRemaining = 0;
    }
  }
  e.open = true;
  return UNZ_OK;
}

int unzReadCurrentFile(unzFile file, void* buffer, u32 length) {
  Archive* a = Get(file);
  if (!a || (!buffer && length)) return UNZ_PARAMERROR;
  OpenEntry& e = a->entry;
  if (!e.open) return UNZ_PARAMERROR;
  if (e.finished) return e.uncompRemaining == 0 && e.crc == e.expectedCrc ? UNZ_EOF : UNZ_CRCERROR;
  if (length == 0) return 0;
  if (length > 0x7FFFFFFF) length = 0x7FFFFFFF;
  u8* out = static_cast<u8*>(buffer);

  if (!e.deflated) {
    if (e.uncompRemaining == 0) return FinishEntry(e);
    u32 n = static_cast<u32>(std::min<u64>(length, e.uncompRemaining));
    if (!ReadAt(a, e.dataPos, out, n)) return UNZ_ERRNO;
    e.dataPos += n;
    e.compRemaining -= n;
    e.uncompRemaining -= n;
    e.crc = crc32(e.crc, out, n);
    return static_cast<int>(n);
  }

  // Never produce more than the declared size: a larger stream is refused.
  u32 room = static_cast<u32>(std::min<u64>(length, e.uncompRemaining));
  const bool whole = room == e.uncompRemaining;
  e.z.next_out = out;
  e.z.avail_out = room;
  for (;;) {
    if (e.z.avail_in == 0 && e.compRemaining > 0) {
      u64 block = kInputBlock;
      if (whole && e.compRemaining <= kWholeInputLimit) block = e.compRemaining;
      if (e.input.size() < block) e.input.resize(static_cast<size_t>(block));
      size_t n = static_cast<size_t>(std::min<u64>(block, e.compRemaining));
      if (!ReadAt(a, e.dataPos, e.input.data(), n)) return UNZ_ERRNO;
      e.dataPos += n;
      e.compRemaining -= n;
      e.z.next_in = e.input.data();
      e.z.avail_in = static_cast<uInt>(n);
    }
    uInt inBefore = e.z.avail_in;
    uInt outBefore = e.z.avail_out;
    int r = inflate(&e.z, whole ? Z_FINISH : Z_NO_FLUSH);
    u32 produced = room - e.z.avail_out;
    if (r == Z_STREAM_END) {
      e.crc = crc32(e.crc, out, produced);
      e.uncompRemaining -= produced;
      int end = FinishEntry(e);
      if (end != UNZ_EOF) return end;
      return static_cast<int>(produced);
    }
    if (r != Z_OK && r != Z_BUF_ERROR) return UnzErrorOfInflate(r);
    if (e.z.avail_out == 0 && produced > 0) {
      e.crc = crc32(e.crc, out, produced);
      e.uncompRemaining -= produced;
      return static_cast<int>(produced);
    }
    bool progress = e.z.avail_in != inBefore || e.z.avail_out != outBefore;
    if (!progress) {
      // Out of input before the end of the stream (truncated), or the stream
      // goes on past the declared size.
      if ((e.z.avail_in == 0 && e.compRemaining == 0) || e.z.avail_out == 0) return UNZ_BADZIPFILE;
    }
  }
}

int unzCloseCurrentFile(unzFile file) {
  Archive* a = Get(file);
  if (!a) return UNZ_PARAMERROR;
  OpenEntry& e = a->entry;
  if (!e.open) return UNZ_PARAMERROR;
  int r = UNZ_OK;
  if (e.finished && (e.uncompRemaining != 0 || e.crc != e.expectedCrc)) r = UNZ_CRCERROR;
  EndEntry(e);
  return r;
}
