// The statistics display: the engine's figures written as text over the
// top-left corner of the frame at its end, each part chosen by a bit of the
// show mask: frame rate, triangle and draw counts, video memory, the sizes of
// the resource banks, the memory manager's two tables and the Direct3D
// resource manager's figures per resource type. Every text is drawn with the
// default font in white over a black copy one pixel lower and to the right.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

class kgFontDx;

// An asynchronous device query and the buffer of its last result.
class kgQuery {
 public:
  kgQuery(D3DQUERYTYPE type, u32 size);
  virtual ~kgQuery();
  kgQuery(const kgQuery&) = delete;
  kgQuery& operator=(const kgQuery&) = delete;

  // The device query; it stays null when the device has none of the type.
  void Create(IDirect3DDevice9* device);
  void Release();
  // Starts a measurement unless one is under way.
  void Issue();
  // The result when it is ready (ending the measurement); the buffer keeps
  // the previous one otherwise.
  void GetData();

  bool HasQuery() const { return m_pQuery != nullptr; }
  const void* GetBuffer() const { return m_buffer.get(); }

 private:
  D3DQUERYTYPE m_type;
  IDirect3DQuery9* m_pQuery = nullptr;
  bool m_bIssued = false;
  std::unique_ptr<u8[]> m_buffer;
  u32 m_size;
};

class kgResourceManagerQuery : public kgQuery {
 public:
  kgResourceManagerQuery() : kgQuery(D3DQUERYTYPE_RESOURCEMANAGER, sizeof(D3DDEVINFO_RESOURCEMANAGER)) {}
  const D3DDEVINFO_RESOURCEMANAGER& GetInfo() const {
    return *static_cast<const D3DDEVINFO_RESOURCEMANAGER*>(GetBuffer());
  }
};

class kgStats {
 public:
  // Show-mask bits.
  static constexpr u32 kShowFrameRate = 0x1;
  static constexpr u32 kShowTriangles = 0x2;
  static constexpr u32 kShowPrimitives = 0x4;
  static constexpr u32 kShowVideoMemory = 0x8;
  static constexpr u32 kShowBanks = 0x10;
  static constexpr u32 kShowMemoryTable = 0x20;
  static constexpr u32 kShowAllocatorTable = 0x40;
  // The resource-manager block of resource type t (1 to 7).
  static constexpr u32 ResourceBit(u32 type) { return 0x80u << (type - 1); }
  static constexpr u32 kShadowColour = 0xFF000000u;
  static constexpr u32 kTextColour = 0xFFFFFFFFu;

  kgStats();
  virtual ~kgStats();
  kgStats(const kgStats&) = delete;
  kgStats& operator=(const kgStats&) = delete;

  void SetShowBits(u32 bits, bool on);
  u32 GetShowMask() const { return m_showMask; }

  // Builds and draws the parts on; called at the end of a frame.
  void Draw();
  // The device query, made when the device comes up and released when it
  // goes.
  void CreateQueries();
  void ReleaseQueries();

  bool HasDeviceObjects() const { return m_bDeviceObjects; }
  u32 GetDrawCount() const { return m_drawCount; }
  // The main text of the last Draw (the lines drawn at the top).
  const krString& GetText() const { return m_mainText; }
  const kgResourceManagerQuery& GetQuery() const { return *m_query; }

 private:
  void BuildMainText();
  // Appends the scratch text to the main text.
  void AppendScratch() { m_mainText.Append(m_scratch); }
  // The text at line `line` below y0, with its shadow.
  void DrawLine(kgFontDx* font, f32 y0, f32 lineHeight, u32 line, const char* text) const;
  u32 DrawMemoryTable(kgFontDx* font, f32 y0, f32 h);
  u32 DrawAllocatorTable(kgFontDx* font, f32 y0, f32 h, u32 line);
  void DrawResourceBlocks(kgFontDx* font, f32 y0, f32 h, u32 line);

  krString m_mainText;
  krString m_tableText;
  u32 m_showMask = ~0u;
  krString m_scratch;
  std::shared_ptr<kgResourceManagerQuery> m_query;
  u32 m_drawCount = 0;
  bool m_bDeviceObjects = false;
};
