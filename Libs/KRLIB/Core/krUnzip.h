// Zip reader on zlib (inflate, CRC-32), following the published zip layout
// with the call structure of minizip. It accepts the standard signatures
// (0x50 0x4B) and the variant ones (0x51 0x4C) in every header, answers the
// 84-byte entry state (information plus local-header offset) and can make a
// saved entry state current again. Every size, count and offset read from
// the archive is checked against the file before it is used.
#pragma once

#include <cstdio>

#include "Core/krTypes.h"

typedef void* unzFile;

enum : int {
  UNZ_OK = 0,
  UNZ_EOF = 0,
  UNZ_ERRNO = -1,
  UNZ_END_OF_LIST_OF_FILE = -100,
  UNZ_PARAMERROR = -102,
  UNZ_BADZIPFILE = -103,
  UNZ_INTERNALERROR = -104,
  UNZ_CRCERROR = -105,
};

// Date of an entry: month 0-11, full year.
struct tm_unz {
  u32 tm_sec;
  u32 tm_min;
  u32 tm_hour;
  u32 tm_mday;
  u32 tm_mon;
  u32 tm_year;
};

struct unz_global_info {
  u32 number_entry;
  u32 size_comment;
};

// Information of one entry (80 bytes).
struct unz_file_info {
  u32 version;
  u32 version_needed;
  u32 flag;
  u32 compression_method;
  u32 dosDate;
  u32 crc;
  u32 compressed_size;
  u32 uncompressed_size;
  u32 size_filename;
  u32 size_file_extra;
  u32 size_file_comment;
  u32 disk_num_start;
  u32 internal_fa;
  u32 external_fa;
  tm_unz tmu_date;
};

// The state that makes an entry current (84 bytes).
struct unz_entry_state {
  unz_file_info info;
  u32 offset_curfile;  // local header, from the start of the archive
};

static_assert(sizeof(unz_file_info) == 80, "entry information is 80 bytes");
static_assert(sizeof(unz_entry_state) == 84, "entry state is 84 bytes");

unzFile unzOpen(const char* path);
int unzClose(unzFile file);
int unzGetGlobalInfo(unzFile file, unz_global_info* info);
int unzGoToFirstFile(unzFile file);
int unzGoToNextFile(unzFile file);
// caseSensitivity: 1 exact, 0 or 2 without regard to case.
int unzLocateFile(unzFile file, const char* name, int caseSensitivity);
// Any output may be null; the name is cut to fit and always terminated.
int unzGetCurrentFileInfo(unzFile file, unz_entry_state* state, char* name, u32 nameSize, void* extra, u32 extraSize,
                          char* comment, u32 commentSize);
int unzOpenCurrentFile(unzFile file);
// Answers the bytes read, 0 at the end of an entry whose size and CRC-32 were
// checked, or an UNZ_ error: UNZ_CRCERROR for a CRC-32 mismatch,
// UNZ_BADZIPFILE for damaged compressed data or a size mismatch, UNZ_ERRNO
// for a failed read, UNZ_INTERNALERROR when the inflater fails.
int unzReadCurrentFile(unzFile file, void* buffer, u32 length);
int unzCloseCurrentFile(unzFile file);

// Copies a saved entry state into the handle's current entry; -102 for a
// null handle or state, else 0.
int RestoreZipEntryState(unzFile file, const unz_entry_state* state);

// Whether the declared sizes of an entry are possible: its compressed bytes
// fit in the archive after its local header, a stored entry holds as many
// bytes as it stores, and deflate cannot expand its input more than 1032
// times. Checked before anything is sized by them.
bool unzEntrySizesPlausible(unzFile file, const unz_entry_state& state);

namespace krZipLayout {

enum : u32 {
  kLocalHeader = 0x04034B50,
  kCentralHeader = 0x02014B50,
  kEndOfCentral = 0x06054B50,
  kVariantLocalHeader = 0x04034C51,
  kVariantCentralHeader = 0x02014C51,
  kVariantEndOfCentral = 0x06054C51,
  kLocalHeaderSize = 30,
  kCentralHeaderSize = 46,
  kEndOfCentralSize = 22,
};

// Either form of a signature: standard or variant.
inline bool IsSignature(u32 value, u32 standard, u32 variant) { return value == standard || value == variant; }

inline u16 Get16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 Get32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

// DOS date-time (date in the high word) to an entry date and back.
void DosDateToTm(u32 dosDate, tm_unz* out);

// The end record and central directory of an archive file, checked.
struct CentralDirectory {
  u64 fileSize = 0;
  u64 bytesBefore = 0;  // data in front of the archive (self-extracting stubs)
  u64 offset = 0;       // of the central directory, from the start of the file
  u64 size = 0;
  u64 endOffset = 0;  // of the end record
  u32 entries = 0;
  u32 commentSize = 0;
};
// Finds and checks the end record; false for a file that is not an archive.
bool ReadEndOfCentral(FILE* file, CentralDirectory* out);

// The one reader of a central directory record: the record at offset pos of
// the directory's size bytes into state, and its whole size (header, name,
// extra field and comment) into recordSize when wanted. False when the
// record has no signature or does not fit in what remains; the name follows
// the kCentralHeaderSize bytes of the header.
bool ReadCentralRecord(const u8* directory, size_t size, size_t pos, unz_entry_state* state, size_t* recordSize);

}  // namespace krZipLayout
