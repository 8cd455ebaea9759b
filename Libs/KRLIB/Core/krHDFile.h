// A disk file stream over the run-time library's FILE, each operation under
// the file's own lock.
#pragma once

#include <cstdio>

#include "Core/krCriticalSection.h"
#include "Core/krStreamIO.h"

class krHDFile : public krStreamIO {
 public:
  krHDFile() = default;
  ~krHDFile() override;
  krHDFile(const krHDFile&) = delete;
  krHDFile& operator=(const krHDFile&) = delete;

  i32 Seek(i32 offset, i32 origin) override;
  u32 Read(void* data, u32 elementSize, u32 count) override;
  u32 GetSize() override;
  u32 Tell() override;
  // fopen on the path, else on the path resolved against the search folders.
  // "r" modes read (modes 1), "w" modes write (modes 2), others keep the modes.
  virtual bool Open(const char* path, const char* mode);
  u32 Write(const void* data, u32 elementSize, u32 count) override;

  bool Reopen(const char* path, const char* mode);
  // False when written bytes did not all reach the file (a write, the final
  // flush or the close failed, a full disk for one); logged.
  bool Close();
  bool IsOpen();
  // The size in bytes (for a text-mode read, the bytes reading returns); 0
  // without a file, and for a file of 4 GB or more, which is logged.
  u32 GetLength();
  // Formatted text output; 0 for a null format.
  i32 Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  bool CloseFile();

  FILE* m_pFile = nullptr;
  krCriticalSection m_lock;
};
