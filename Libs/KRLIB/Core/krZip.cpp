/*
 * Writes each entry straight to the file while its central record waits in memory, and puts all
 * the records behind the last entry at close. The calls run zipOpen, then for each entry
 * zipOpenNewFileInZip, zipWriteInFileInZip and zipCloseFileInZip, then zipClose. A Writer behind
 * the handle carries the state, with one entry open at a time. Sizes and CRC-32 are known only
 * after the data, so closing an entry seeks back to fill them in; the file position must be at the
 * end of the written data between calls.
 */
#include "Core/krZip.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Win32/plWin32File.h"

using namespace krZipLayout;

namespace {

constexpr size_t kOutputBlock = 1 << 16;
constexpr u32 kMaxEntries = 0xFFFF;  // no zip64

struct Writer {
  FILE* file = nullptr;
  // Subtracted from file positions, because the offsets stored in the records count from the start
  // of the archive.
  u64 bytesBefore = 0;
  std::vector<u8> central;  // central records, signatures set at close
  // Start of each record within central, so zipClose can set signatures without parsing the
  // records again.
  std::vector<size_t> recordStarts;
  u32 entries = 0;
  // Stays set once a write or seek has failed, so later steps cannot report success.
  bool failed = false;

  // entry being written
  bool inEntry = false;
  bool deflated = false;
  bool zInit = false;
  z_stream z{};
  u64 localHeader = 0;
  u64 written = 0;  // compressed bytes
  u64 size = 0;     // uncompressed bytes
  u32 crc = 0;
  // Held apart from central until the entry closes properly, so an entry that fails gets no
  // directory record.
  std::vector<u8> pendingRecord;
  std::vector<u8> output;
};

Writer* Get(zipFile f) { return static_cast<Writer*>(f); }

void Put16(std::vector<u8>& v, u32 x) {
  v.push_back(static_cast<u8>(x));
  v.push_back(static_cast<u8>(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void Set32(u8* p, u32 x) {
  p[0] = static_cast<u8>(x);
  p[1] = static_cast<u8>(x >> 8);
  p[2] = static_cast<u8>(x >> 16);
  p[3] = static_cast<u8>(x >> 24);
}

// Answers the state of the whole writer, not just of this write: after an earlier failure it is
// false even when these bytes went out.
bool WriteBytes(Writer* w, const void* data, size_t n) {
  if (n && std::fwrite(data, 1, n, w->file) != n) w->failed = true;
  return !w->failed;
}

u64 Position(Writer* w) {
  off_t p = ftello(w->file);
  return p < 0 ? 0 : static_cast<u64>(p);
}

bool Flush(Writer* w, size_t n) {
  w->written += n;
  return WriteBytes(w, w->output.data(), n);
}

// Runs deflate over the pending input; with finish, to the end of the stream.
int Deflate(Writer* w, bool finish) {
  for (;;) {
    w->z.next_out = w->output.data();
    w->z.avail_out = static_cast<uInt>(w->output.size());
    int r = deflate(&w->z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (r == Z_STREAM_ERROR) return ZIP_INTERNALERROR;
    size_t n = w->output.size() - w->z.avail_out;
    if (!Flush(w, n)) return ZIP_ERRNO;
    // Without finish, the input must be used up and the block not full, since a full block may
    // mean deflate holds more output. If nothing was left after a full block, the next round
    // yields no bytes and ends here; that is why only Z_STREAM_ERROR counts as failure.
    if (finish ? r == Z_STREAM_END : (w->z.avail_in == 0 && w->z.avail_out != 0)) return ZIP_OK;
  }
}

// May be called again after the stream has ended; zInit keeps it from being released twice.
void EndDeflate(Writer* w) {
  if (w->zInit) deflateEnd(&w->z);
  w->zInit = false;
}

// Reads the central directory of an existing archive for appending.
bool LoadExisting(Writer* w) {
  CentralDirectory cd;
  if (!ReadEndOfCentral(w->file, &cd)) return false;
  std::vector<u8> central(static_cast<size_t>(cd.size));
  if (fseeko(w->file, static_cast<off_t>(cd.offset), SEEK_SET) != 0) return false;
  if (std::fread(central.data(), 1, central.size(), w->file) != central.size()) return false;
  size_t pos = 0;
  // Records are copied one at a time to learn where each starts. Bytes in the directory after the
  // last counted record are not carried over.
  for (u32 i = 0; i < cd.entries; ++i) {
    unz_entry_state record{};
    size_t total = 0;
    if (!ReadCentralRecord(central.data(), central.size(), pos, &record, &total)) return false;
    const u8* p = central.data() + pos;
    w->recordStarts.push_back(w->central.size());
    w->central.insert(w->central.end(), p, p + total);
    pos += total;
  }
  w->entries = cd.entries;
  w->bytesBefore = cd.bytesBefore;
  // New entries overwrite the old central directory.
  return fseeko(w->file, static_cast<off_t>(cd.offset), SEEK_SET) == 0;
}

}  // namespace

namespace krZipLayout {

// Accepts full years and years counted from 1900 or 1980: 2024, 124 and 44 all become 44. January
// 15, 2024 at 12:30:10 gives date 0x582F and time 0x63C5, so 0x582F63C5. Seconds are kept in steps
// of two, and the masks stop a field from spilling into its neighbour.
u32 TmToDosDate(const tm_zip& d) {
  u32 year = d.tm_year;
  if (year >= 1980) {
    year -= 1980;
  } else if (year >= 80) {
    year -= 80;
  }
  u32 date = (d.tm_mday & 0x1F) + 32 * ((d.tm_mon + 1) & 0x0F) + 512 * (year & 0x7F);
  u32 time = ((d.tm_sec / 2) & 0x1F) + 32 * (d.tm_min & 0x3F) + 2048 * (d.tm_hour & 0x1F);
  return (date << 16) | time;
}

}  // namespace krZipLayout

zipFile zipOpen(const char* path, int append) {
  if (!path) return nullptr;
  Writer* w = new Writer;
  // Appending needs a file that exists and keeps its contents; the other modes create it or empty
  // it. LoadExisting leaves the position at the old directory, where the first new entry goes.
  w->file = plCrt::Fopen(path, append == APPEND_STATUS_ADDINZIP ? "r+b" : "wb");
  if (!w->file || (append == APPEND_STATUS_ADDINZIP && !LoadExisting(w))) {
    if (w->file) std::fclose(w->file);
    delete w;
    return nullptr;
  }
  w->output.resize(kOutputBlock);
  return w;
}

int zipOpenNewFileInZip(zipFile file, const char* name, const zip_fileinfo* info, const void* extraLocal,
                        u32 extraLocalSize, const void* extraGlobal, u32 extraGlobalSize, const char* comment,
                        int method, int level, int signature) {
  Writer* w = Get(file);
  if (!w || !name) return ZIP_PARAMERROR;
  if (method != 0 && method != Z_DEFLATED) return ZIP_PARAMERROR;
  // An entry still open is closed first, and its error ends this call before anything new is
  // written.
  if (w->inEntry) {
    int r = zipCloseFileInZip(file);
    if (r != ZIP_OK) return r;
  }
  size_t nameSize = std::strlen(name);
  size_t commentSize = comment ? std::strlen(comment) : 0;
  // These lengths go into 16-bit fields, so a longer one would be cut and the record would no
  // longer match its contents.
  if (nameSize > 0xFFFF || commentSize > 0xFFFF || extraLocalSize > 0xFFFF || extraGlobalSize > 0xFFFF)
    return ZIP_PARAMERROR;
  if ((extraLocalSize && !extraLocal) || (extraGlobalSize && !extraGlobal)) return ZIP_PARAMERROR;
  if (w->entries >= kMaxEntries || w->failed) return ZIP_BADZIPFILE;

  u32 dosDate = 0;
  u32 internalFa = 0;
  u32 externalFa = 0;
  if (info) {
    // A ready DOS date wins over the separate date fields.
    dosDate = info->dosDate ? info->dosDate : TmToDosDate(info->tmz_date);
    internalFa = info->internal_fa;
    externalFa = info->external_fa;
  }
  if (level < 0) level = Z_DEFAULT_COMPRESSION;
  if (level > 9) level = 9;
  // Bits 1 and 2 tell the compression level used: 2 for levels 8 and 9, 4 for level 2, 6 for level
  // 1, and 0 for the rest.
  u32 flag = 0;
  if (method == Z_DEFLATED) {
    if (level == 8 || level == 9) flag |= 2;
    if (level == 2) flag |= 4;
    if (level == 1) flag |= 6;
  }

  w->localHeader = Position(w);
  // With 1000 bytes in front of the archive, an entry at file position 5000 is recorded at 4000.
  // The minimum keeps the unsigned subtraction from wrapping.
  u64 relative = w->localHeader - std::min(w->localHeader, w->bytesBefore);
  if (relative > 0xFFFFFFFFu) return ZIP_BADZIPFILE;

  // Central record, completed when the entry is closed.
  std::vector<u8>& c = w->pendingRecord;
  c.clear();
  Put32(c, kCentralHeader);
  Put16(c, 20);  // made by: MS-DOS, 2.0
  Put16(c, 20);  // needed
  Put16(c, flag);
  Put16(c, static_cast<u32>(method));
  Put32(c, dosDate);
  // These three fields start at byte 16 of the record and are filled in by zipCloseFileInZip;
  // adding or moving a field above would break that offset.
  Put32(c, 0);  // CRC-32
  Put32(c, 0);  // compressed size
  Put32(c, 0);  // uncompressed size
  Put16(c, static_cast<u32>(nameSize));
  Put16(c, extraGlobalSize);
  Put16(c, static_cast<u32>(commentSize));
  Put16(c, 0);  // disk
  Put16(c, internalFa);
  Put32(c, externalFa);
  Put32(c, static_cast<u32>(relative));
  c.insert(c.end(), name, name + nameSize);
  if (extraGlobalSize) {
    const u8* e = static_cast<const u8*>(extraGlobal);
    c.insert(c.end(), e, e + extraGlobalSize);
  }
  if (commentSize) c.insert(c.end(), comment, comment + commentSize);

  std::vector<u8> h;
  Put32(h, signature ? kVariantLocalHeader : kLocalHeader);
  Put16(h, 20);
  Put16(h, flag);
  Put16(h, static_cast<u32>(method));
  Put32(h, dosDate);
  // CRC-32 and both sizes, zero for now, start at byte 14 of the local header, where closing the
  // entry overwrites them.
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 0);
  Put16(h, static_cast<u32>(nameSize));
  Put16(h, extraLocalSize);
  h.insert(h.end(), name, name + nameSize);
  if (extraLocalSize) {
    const u8* e = static_cast<const u8*>(extraLocal);
    h.insert(h.end(), e, e + extraLocalSize);
  }
  if (!WriteBytes(w, h.data(), h.size())) return ZIP_ERRNO;

  w->deflated = method == Z_DEFLATED;
  w->written = 0;
  w->size = 0;
  w->crc = crc32(0L, Z_NULL, 0);
  if (w->deflated) {
    w->z = z_stream{};
    // The negative window size asks for raw deflate data without the zlib header and trailer, as
    // zip entries hold it.
    if (deflateInit2(&w->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return ZIP_INTERNALERROR;
    w->zInit = true;
  }
  // Set last, so that a failed header write or deflate setup leaves no entry open for writing.
  w->inEntry = true;
  return ZIP_OK;
}

int zipWriteInFileInZip(zipFile file, const void* data, u32 length) {
  Writer* w = Get(file);
  if (!w || !w->inEntry || (!data && length)) return ZIP_PARAMERROR;
  if (length == 0) return ZIP_OK;
  // Checked before the CRC-32 and size change, so a refused block leaves the entry as it was. The
  // sum is 64-bit and cannot wrap.
  if (w->size + length > 0xFFFFFFFFu) return ZIP_PARAMERROR;  // no zip64
  w->crc = crc32(w->crc, static_cast<const Bytef*>(data), length);
  w->size += length;
  if (!w->deflated) {
    w->written += length;
    return WriteBytes(w, data, length) ? ZIP_OK : ZIP_ERRNO;
  }
  // zlib only borrows the data: Deflate returns ZIP_OK after using all of it, so the caller may
  // then reuse the buffer.
  w->z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  w->z.avail_in = length;
  return Deflate(w, false);
}

int zipCloseFileInZip(zipFile file) {
  Writer* w = Get(file);
  if (!w || !w->inEntry) return ZIP_PARAMERROR;
  // Cleared before the work, so an entry whose closing fails is not closed a second time by
  // zipClose.
  w->inEntry = false;
  int r = ZIP_OK;
  if (w->deflated) {
    w->z.next_in = nullptr;
    w->z.avail_in = 0;
    r = Deflate(w, true);
    EndDeflate(w);
  }
  if (r != ZIP_OK) return r;
  if (w->written > 0xFFFFFFFFu) return ZIP_BADZIPFILE;

  // Sizes and CRC-32 go into the local header and the central record.
  u8 fields[12];
  Set32(fields, w->crc);
  Set32(fields + 4, static_cast<u32>(w->written));
  Set32(fields + 8, static_cast<u32>(w->size));
  // The end is remembered because the seek back to the local header would otherwise leave the next
  // entry overwriting this one's data.
  u64 end = Position(w);
  if (fseeko(w->file, static_cast<off_t>(w->localHeader + 14), SEEK_SET) != 0) w->failed = true;
  WriteBytes(w, fields, sizeof(fields));
  if (fseeko(w->file, static_cast<off_t>(end), SEEK_SET) != 0) w->failed = true;
  if (w->failed) return ZIP_ERRNO;

  // Same twelve bytes as in the local header, but two further on, since the central record also
  // has the made-by version.
  std::memcpy(w->pendingRecord.data() + 16, fields, sizeof(fields));
  w->recordStarts.push_back(w->central.size());
  w->central.insert(w->central.end(), w->pendingRecord.begin(), w->pendingRecord.end());
  ++w->entries;
  return ZIP_OK;
}

// Frees the handle whatever the result, so it must not be used afterwards. If the last entry fails
// to close, the directory is still written for the entries before it.
int zipClose(zipFile file, const char* globalComment, int signature) {
  Writer* w = Get(file);
  if (!w) return ZIP_PARAMERROR;
  int r = ZIP_OK;
  if (w->inEntry) r = zipCloseFileInZip(file);
  EndDeflate(w);

  for (size_t start : w->recordStarts) {
    // All central records get the form asked for here, including those loaded from an existing
    // archive; local headers keep the form they were written with.
    Set32(w->central.data() + start, signature ? kVariantCentralHeader : kCentralHeader);
  }
  u64 cdStart = Position(w);
  WriteBytes(w, w->central.data(), w->central.size());
  size_t commentSize = globalComment ? std::min<size_t>(std::strlen(globalComment), 0xFFFF) : 0;
  u64 relative = cdStart - std::min(cdStart, w->bytesBefore);
  if (relative > 0xFFFFFFFFu || w->central.size() > 0xFFFFFFFFu) r = ZIP_BADZIPFILE;

  std::vector<u8> e;
  Put32(e, signature ? kVariantEndOfCentral : kEndOfCentral);
  Put16(e, 0);
  Put16(e, 0);
  Put16(e, w->entries);
  Put16(e, w->entries);
  Put32(e, static_cast<u32>(w->central.size()));
  Put32(e, static_cast<u32>(relative));
  Put16(e, static_cast<u32>(commentSize));
  if (commentSize) e.insert(e.end(), globalComment, globalComment + commentSize);
  WriteBytes(w, e.data(), e.size());

  // An appended archive may have been longer than what it has become.
  if (std::fflush(w->file) != 0) w->failed = true;
  // The flush comes first so that buffered bytes are in the file before its length is set to the
  // current position.
  if (!w->failed && ftruncate(fileno(w->file), static_cast<off_t>(Position(w))) != 0) w->failed = true;
  if (std::fclose(w->file) != 0) w->failed = true;
  // An earlier, more exact error is kept; ZIP_ERRNO is reported only when there was none.
  if (w->failed && r == ZIP_OK) r = ZIP_ERRNO;
  delete w;
  return r;
}
