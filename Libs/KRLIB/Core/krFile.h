// The file object nearly all code opens: a read-only open ("rb" or "rt") of
// a path that the archive registry knows is served from memory, everything
// else from disk.
#pragma once

#include <memory>

#include "Core/krHDFile.h"
#include "Core/krStreamBin.h"

class krFile : public krStreamIO {
 public:
  krFile() = default;
  krFile(const char* path, const char* mode);
  ~krFile() override;
  krFile(const krFile&) = delete;
  krFile& operator=(const krFile&) = delete;

  u32 Serialize(void* data, u32 elementSize, u32 count) override;
  i32 Seek(i32 offset, i32 origin) override;
  u32 Read(void* data, u32 elementSize, u32 count) override;
  void SetSerializeMode(u32 mode) override;
  u32 GetSerializeMode() override;
  u32 GetSize() override;
  u32 Tell() override;
  u32 Write(const void* data, u32 elementSize, u32 count) override;

  bool Open(const char* path, const char* mode);
  bool IsOpen();
  // False when a file written on disk did not receive every byte (logged).
  bool Close();
  u32 GetLength();
  // Refused: formatted text goes through a krHDFile.
  i32 Printf(const char* format, ...);

 private:
  krStreamIO* m_pActive = nullptr;
  std::shared_ptr<krHDFile> m_diskFile;
  std::shared_ptr<krStreamBin> m_memoryStream;
};
