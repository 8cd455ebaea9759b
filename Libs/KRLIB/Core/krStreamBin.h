// A memory stream: a buffer from the memory manager (category Default) that
// grows by doubling, rounded to 16 bytes.
#pragma once

#include "Core/krStreamIO.h"

class krStreamBin : public krStreamIO {
 public:
  krStreamBin() = default;
  ~krStreamBin() override;
  krStreamBin(const krStreamBin&) = delete;
  krStreamBin& operator=(const krStreamBin&) = delete;

  // origin 0 from 0, 1 from the position, 2 from the size; -1 for a bad
  // origin or a negative target, 1 past the size (position kept), else 0.
  i32 Seek(i32 offset, i32 origin) override;
  u32 Read(void* data, u32 elementSize, u32 count) override;
  u32 GetSize() override { return m_size; }
  u32 Tell() override { return m_position; }
  u32 Write(const void* data, u32 elementSize, u32 count) override;

  // A fresh buffer of capacity n (rounded up to 16) and size n; the position stays.
  bool Allocate(u32 n);
  // A fresh buffer holding a copy of n bytes, position 0, size n (or the
  // override when it is not 0 and within n).
  bool SetData(const void* source, u32 n, u32 sizeOverride = 0);
  // The whole file, from the archive registry or from disk.
  bool LoadFile(const char* path);
  void Release();

  // Room for bytes at the position, made as a write would make it: answers
  // where to put them (null when no room can be had). EndDirectWrite then
  // counts the bytes actually put there as written.
  u8* BeginDirectWrite(u32 bytes);
  void EndDirectWrite(u32 written);

  u8* GetData() { return m_pData; }
  const u8* GetData() const { return m_pData; }
  u32 GetCapacity() const { return m_capacity; }
  bool OwnsData() const { return m_ownsData != 0; }
  bool IsGrowable() const { return m_growable != 0; }

 private:
  bool TakeBuffer(u32 capacity);
  bool MakeRoom(u32 bytes);
  void FreeBuffer();

  u8* m_pData = nullptr;
  u32 m_capacity = 0;
  u32 m_position = 0;
  u32 m_size = 0;
  u8 m_ownsData = 1;
  u8 m_growable = 1;
};
