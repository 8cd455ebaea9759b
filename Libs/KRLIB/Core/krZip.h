// Zip writer on zlib (deflate, CRC-32), following the published zip layout
// with the call structure of minizip. With the signature flag set, local
// headers, central headers and the end record carry the variant signatures
// 0x51 0x4C in place of 0x50 0x4B.
#pragma once

#include "Core/krUnzip.h"

typedef void* zipFile;

enum : int {
  ZIP_OK = 0,
  ZIP_EOF = 0,
  ZIP_ERRNO = -1,
  ZIP_PARAMERROR = -102,
  ZIP_BADZIPFILE = -103,
  ZIP_INTERNALERROR = -104,
};

enum : int {
  APPEND_STATUS_CREATE = 0,
  APPEND_STATUS_CREATEAFTER = 1,
  APPEND_STATUS_ADDINZIP = 2,
};

// Date of an entry: the reader's record; the writer also takes a year
// counted from 1900 or 1980.
typedef tm_unz tm_zip;

struct zip_fileinfo {
  tm_zip tmz_date;
  u32 dosDate;  // used when not 0, else computed from tmz_date
  u32 internal_fa;
  u32 external_fa;
};

// APPEND_STATUS_ADDINZIP adds entries to an existing archive (read with
// either signature form); the others create the file.
zipFile zipOpen(const char* path, int append);
// method 0 (stored) or 8 (deflate at level 1-9, or -1 for the default).
int zipOpenNewFileInZip(zipFile file, const char* name, const zip_fileinfo* info, const void* extraLocal,
                        u32 extraLocalSize, const void* extraGlobal, u32 extraGlobalSize, const char* comment,
                        int method, int level, int signature);
int zipWriteInFileInZip(zipFile file, const void* data, u32 length);
int zipCloseFileInZip(zipFile file);
// Writes the central directory and the end record, closes and frees.
int zipClose(zipFile file, const char* globalComment, int signature);

namespace krZipLayout {

// The DOS date-time of an entry date; all-zero fields give 0.
u32 TmToDosDate(const tm_zip& date);

}  // namespace krZipLayout
