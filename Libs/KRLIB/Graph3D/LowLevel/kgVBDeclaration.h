// A vertex declaration held as its element list, with the byte stride of
// each of the 8 streams grown as elements are added; the device declaration
// is made from the elements on first request. Stored as a "decl" chunk.
#pragma once

#include <array>
#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

class krStreamIO;

// Byte size of a declaration type; 0 for D3DDECLTYPE_UNUSED and above.
u32 kgDeclTypeSize(u32 type);

class kgVBDeclaration {
 public:
  static constexpr u32 kStreamCount = 8;

  kgVBDeclaration();
  kgVBDeclaration(const kgVBDeclaration& other);
  virtual ~kgVBDeclaration();
  // Strides and elements copied; the device declaration is left as it is.
  kgVBDeclaration& operator=(const kgVBDeclaration& other);

  // Answers the element count, end element included. An element with the
  // same type, method, usage and usage index on any stream is not added again.
  u32 AddElement(u32 stream, u32 type, u32 method, u32 usage, u32 usageIndex);
  u32 AddUsageIndex(u32 type, u32 usage, u32 usageIndex) { return AddElement(0, type, 0, usage, usageIndex); }
  u32 Add(u32 type, u32 usage) { return AddElement(0, type, 0, usage, 0); }
  u32 Add(u32 stream, u32 type, u32 usage, u32 usageIndex) { return AddElement(stream, type, 0, usage, usageIndex); }
  void Clear();

  // Made on the engine's device on first call; null without a device.
  IDirect3DVertexDeclaration9* GetD3DDeclaration();
  // The equal FVF code, 0 when there is none.
  u32 GetFVF() const;
  // Offset of the first element with the usage and index, 0 when none.
  u32 GetOffset(u32 usage, u32 usageIndex) const;
  i32 GetStride(u32 stream) const { return stream < kStreamCount ? m_strides[stream] : 0; }
  const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return m_elements; }

  // The "decl" chunk. A chunk whose tag, element count, end element,
  // elements or strides do not fit is refused with a message and leaves the
  // declaration as it was.
  bool Serialize(krStreamIO* stream);

 private:
  void ReleaseDevice();

  std::array<i32, kStreamCount> m_strides{};
  std::vector<D3DVERTEXELEMENT9> m_elements;
  IDirect3DVertexDeclaration9* m_pDeclaration = nullptr;
};
