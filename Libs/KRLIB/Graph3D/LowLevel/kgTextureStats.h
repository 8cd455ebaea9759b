// A short-lived list of texture records (name, format, size) that prints
// itself smallest first, one line per texture, to a text file or the log.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

class krHDFile;

class kgTextureStats {
 public:
  struct Record {
    krString m_name;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    i32 m_width = 0;
    i32 m_height = 0;
  };

  kgTextureStats() = default;
  virtual ~kgTextureStats() = default;

  void Add(const krString& name, i32 width, i32 height, D3DFORMAT format);
  // Sorts the records by area, smallest first (equal areas keep their
  // order), then writes "(WxH)(FORMAT) <name> " lines to the file, or to
  // the trace channel without one.
  void Print(krHDFile* file);
  void Clear() { m_records.clear(); }
  const krList<Record>& GetRecords() const { return m_records; }

 private:
  krList<Record> m_records;
};
