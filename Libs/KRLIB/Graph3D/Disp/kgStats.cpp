/*
 * Draws the on-screen statistics: Draw issues and polls the resource-manager query, builds one
 * text from the counters switched on in the show mask, and places the tables and the per-type
 * blocks below it. A running line number is handed from one table to the next, so each starts
 * where the previous one ended. The query's device object is created and released apart from the
 * display itself, and the text buffers are reused, so each piece must be appended or drawn before
 * the next Sprintf into the same buffer.
 */
#include "Graph3D/Disp/kgStats.h"

#include <cstring>

#include "Core/krMem.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Particle/sysFRShader.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"

namespace {

// Border filler: the precision in a format such as "%-10.10s" cuts the run to the column's width,
// so one string serves columns of 16 and of 10.
constexpr const char* kStatsUnder16 = "________________";
constexpr const char* kStatsUnder14 = "______________";
// The x at which the text of a line begins; its shadow begins at 6.
constexpr f32 kStatsRight = 5.f;

// Indexed by D3DRESOURCETYPE, whose values start at 1 for a surface; entry 0 only fills the gap.
const char* const kStatsResourceNames[8] = {"",
                                            "D3DRTYPE_SURFACE",
                                            "D3DRTYPE_VOLUME",
                                            "D3DRTYPE_TEXTURE",
                                            "D3DRTYPE_VOLUMETEXTURE",
                                            "D3DRTYPE_CUBETEXTURE",
                                            "D3DRTYPE_VERTEXBUFFER",
                                            "D3DRTYPE_INDEXBUFFER"};

// A number with the thousands separators of the memory report.
struct kgStatsGrouped {
  // The text lives inside the object, so a temporary written in a Sprintf argument list stays
  // readable until that whole call has finished.
  explicit kgStatsGrouped(u32 value) { FormatGroupedNumber(text, static_cast<i32>(value)); }
  char text[16];
};

template <class Bank>
u32 kgStatsCount(const Bank* bank) {
  // A bank that does not exist counts as empty.
  return bank ? bank->GetCount() : 0;
}

constexpr f64 kStatsMega = 1048576.0;

}  // namespace

// Query object.

kgQuery::kgQuery(D3DQUERYTYPE type, u32 size) : m_type(type), m_buffer(new u8[size]()), m_size(size) {}

kgQuery::~kgQuery() { Release(); }

// Releases the earlier query first, so a repeated call does not leak it. A null device or a failed
// creation leaves the pointer null, which Issue and GetData both test.
void kgQuery::Create(IDirect3DDevice9* device) {
  Release();
  if (!device || FAILED(device->CreateQuery(m_type, &m_pQuery))) m_pQuery = nullptr;
}

void kgQuery::Release() {
  if (m_pQuery) m_pQuery->Release();
  m_pQuery = nullptr;
  // Without this a query created later would look as if it were still waiting, and Issue would
  // skip it.
  m_bIssued = false;
}

void kgQuery::Issue() {
  // Only one measurement is in flight at a time: the flag stays set until GetData has the result,
  // so calls in between do not restart it.
  if (m_bIssued || !m_pQuery) return;
  m_pQuery->Issue(D3DISSUE_END);
  m_bIssued = true;
}

void kgQuery::GetData() {
  // Does not wait or flush: while the result is pending the call answers S_FALSE, the flag stays
  // set, and the next call polls again.
  if (m_pQuery && m_pQuery->GetData(m_buffer.get(), m_size, 0) == S_OK) m_bIssued = false;
}

// Display.

kgStats::kgStats() {
  m_mainText.Reserve(1024);
  m_tableText.Reserve(256);
  m_query = std::make_shared<kgResourceManagerQuery>();
}

kgStats::~kgStats() { ReleaseQueries(); }

void kgStats::SetShowBits(u32 bits, bool on) {
  // The argument may hold several bits at once; bits outside it keep their setting.
  if (on) {
    m_showMask |= bits;
  } else {
    m_showMask &= ~bits;
  }
}

void kgStats::CreateQueries() {
  m_query->Create(kgEngineDevice());
  m_bDeviceObjects = true;
}

void kgStats::ReleaseQueries() {
  m_query->Release();
  m_bDeviceObjects = false;
}

// Each section is formatted into the scratch text and appended, so the order of the tests is the
// order on screen. The engine pointer is used without a test here: Draw has to check it first.
void kgStats::BuildMainText() {
  m_mainText.Truncate(0);
  const kgEngineDx& engine = *g_pEngine;
  if (m_showMask & kShowFrameRate) {
    m_scratch.Sprintf("%4.1f fps   %4.2f ms\n", static_cast<f64>(engine.GetFramesPerSecond()),
                      static_cast<f64>(engine.GetMsPerFrame()));
    AppendScratch();
  }
  if (m_showMask & kShowTriangles) {
    m_scratch.Sprintf("nTri  = %5d\n", engine.GetPrimitiveCount());
    AppendScratch();
  }
  if (m_showMask & kShowPrimitives) {
    m_scratch.Sprintf("nPrim = %5d\n", engine.GetDrawCallCount());
    AppendScratch();
  }
  if (m_showMask & kShowVideoMemory) {
    const D3DRESOURCESTATS* s = m_query->GetInfo().stats;
    // Entries 3 to 5 are the texture types, 6 and 7 the vertex and index buffers. The first term
    // is widened so that the sum is made in 64 bits: three counts of 2 GB would wrap a 32-bit sum.
    const u64 textureVideo = u64{s[3].WorkingSetBytes} + s[4].WorkingSetBytes + s[5].WorkingSetBytes;
    const u64 bufferVideo = u64{s[6].WorkingSetBytes} + s[7].WorkingSetBytes;
    const u64 textureSystem = u64{s[3].TotalBytes} + s[4].TotalBytes + s[5].TotalBytes;
    const u64 bufferSystem = u64{s[6].TotalBytes} + s[7].TotalBytes;
    // The shifts drop the fraction while the divisions keep one decimal: 1572864 bytes print as 1
    // in the first line and as 1.5 in the others.
    m_scratch.Sprintf(
        "Used VideoMem = %3d Mo  Free VideoMem = %3d Mo\nTexture in video  = %3.1f Mo Buffers in video  = %3.1f "
        "Mo\nTexture in system = %3.1f Mo Buffers in system = %3.1f Mo\n\n",
        static_cast<i32>(engine.GetUsedTextureMem() >> 20), static_cast<i32>(engine.GetAvailableTextureMem() >> 20),
        static_cast<f64>(textureVideo) / kStatsMega, static_cast<f64>(bufferVideo) / kStatsMega,
        static_cast<f64>(textureSystem) / kStatsMega, static_cast<f64>(bufferSystem) / kStatsMega);
    AppendScratch();
  }
  if (m_showMask & kShowBanks) {
    const kgTextureCtrl* textures = engine.GetTextureCtrl();
    const kgVertexCtrl* vertices = engine.GetVertexCtrl();
    m_scratch.Sprintf(
        "nShader  = %4d nMesh  = %4d nLight = %4d\nnTextures= %4d nVB    = %4d nActor = %4d\nnTriMesh = %4d nMorph "
        "= %4d nPShad = %4d\nnFRShad  = %4d nFX    = %4d",
        kgStatsCount(engine.GetShaderBank()), kgStatsCount(engine.GetMeshBank()), kgStatsCount(engine.GetLightBank()),
        textures ? textures->GetTextureCount() : 0u, vertices ? vertices->GetCount() : 0u,
        kgStatsCount(engine.GetActorBank()), kgStatsCount(engine.GetTriMeshBank()), kgStatsCount(engine.GetMorphBank()),
        kgStatsCount(engine.GetPixelShaderBank()), kgStatsCount(engine.GetFRShaderBank()),
        kgStatsCount(engine.GetFXBank()));
    AppendScratch();
  }
}

void kgStats::DrawLine(kgFontDx* font, f32 y0, f32 lineHeight, u32 line, const char* text) const {
  const f32 y = y0 + static_cast<f32>(line) * lineHeight;
  // The shadow goes first, one unit right and down, so that the text covers it.
  font->DrawString(kStatsRight + 1.f, y + 1.f, 0.f, kShadowColour, text, 0);
  font->DrawString(kStatsRight, y, 0.f, kTextColour, text, 0);
}

u32 kgStats::DrawMemoryTable(kgFontDx* font, f32 y0, f32 h) {
  krMem* mem = krMem::Instance();
  const char* u16 = kStatsUnder16;
  m_tableText.Sprintf(" _%-16.16s___%-10.10s___%-10.10s___%-10.10s___%-10.10s_ \n", u16, u16, u16, u16, u16);
  m_scratch.Sprintf("|_%-16.16s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|_%-10.10s_|\n", "Allocator_NAME__", "___Bytes__",
                    "_Nb_Alloc_", "___Real___", "Peak__Real");
  m_tableText.Append(m_scratch);
  m_scratch.Sprintf("| %-16.16s | %-10.10s | %-10.10s | %-10.10s | %-10.10s |\n", " ", " ", " ", " ", " ");
  m_tableText.Append(m_scratch);
  DrawLine(font, y0, h, 0, m_tableText.GetText());

  // The first row goes just under the border and title lines, over the blank third line of the
  // heading.
  u32 line = 2;
  u64 allocations = 0;
  u32 bytes = 0, real = 0, peak = 0;
  char row[krMEM_ROW_SIZE];
  // Without a memory manager the sums stay 0 and the table is drawn with no rows.
  if (mem) {
    // A category whose formatter answers false takes no line, so the table has no gaps. The four
    // sums are passed by address to each call and printed in the Total line.
    for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c)
      if (mem->FormatCategoryRow(row, c, &allocations, &bytes, &real, &peak)) DrawLine(font, y0, h, line++, row);
    if (mem->FormatInfoBlockRow(row, &allocations, &bytes, &real, &peak)) DrawLine(font, y0, h, line++, row);
  }
  m_tableText.Sprintf("|_%-16.16s_|_%-10.10s_|_%10.10s_|_%10.10s_|_%10.10s_|\n", u16, u16, u16, u16, u16);
  DrawLine(font, y0, h, line, m_tableText.GetText());
  m_tableText.Sprintf("  %-16.16s : %10s", "Total", kgStatsGrouped(bytes).text);
  m_scratch.Sprintf("   %10s", kgStatsGrouped(static_cast<u32>(allocations)).text);
  m_tableText.Append(m_scratch);
  m_scratch.Sprintf("   %10s", kgStatsGrouped(real).text);
  m_tableText.Append(m_scratch);
  m_scratch.Sprintf("   %10s\n\n", kgStatsGrouped(peak).text);
  m_tableText.Append(m_scratch);
  DrawLine(font, y0, h, line + 1, m_tableText.GetText());
  return line + 2;
}

// Laid out like the memory table but starting at the given line, and with no totals. Entered at 6
// with three rows, it puts them at 8 to 10 and the border at 11, and returns 12.
u32 kgStats::DrawAllocatorTable(kgFontDx* font, f32 y0, f32 h, u32 line) {
  krMem* mem = krMem::Instance();
  const char* u16 = kStatsUnder16;
  const char* u14 = kStatsUnder14;
  m_tableText.Sprintf(" _%-16.16s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s___%-9.9s_ \n",
                      u16, u14, u14, u14, u14, u14, u14, u14, u14, u14);
  m_scratch.Sprintf("|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n",
                    "Allocator_NAME__", "_Blocks__", "_Refill__", "__Hits___", "Hits_1/2_", "Hits_1/4_", "__Miss___",
                    "Miss_1.5_", "Miss_2.0_", "AvgMissSz");
  m_tableText.Append(m_scratch);
  m_scratch.Sprintf("| %-16.16s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s | %-9.9s |\n",
                    " ", " ", " ", " ", " ", " ", " ", " ", " ", " ");
  m_tableText.Append(m_scratch);
  DrawLine(font, y0, h, line, m_tableText.GetText());
  line += 2;
  char row[krMEM_ROW_SIZE];
  if (mem) {
    for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c)
      if (mem->FormatPoolRow(row, c)) DrawLine(font, y0, h, line++, row);
    if (mem->FormatInfoPoolRow(row)) DrawLine(font, y0, h, line++, row);
  }
  m_tableText.Sprintf(
      "|_%-16.16s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|_%-9.9s_|\n\n\n", u16, u14,
      u14, u14, u14, u14, u14, u14, u14, u14);
  DrawLine(font, y0, h, line, m_tableText.GetText());
  return line + 1;
}

void kgStats::DrawResourceBlocks(kgFontDx* font, f32 y0, f32 h, u32 line) {
  const D3DDEVINFO_RESOURCEMANAGER& info = m_query->GetInfo();
  for (u32 t = 1; t <= 7; ++t) {
    // A type that is switched off takes no room; the next one shown moves up.
    if (!(m_showMask & ResourceBit(t))) continue;
    const D3DRESOURCESTATS& s = info.stats[t];
    m_scratch.Sprintf(
        "Type : %s\nBytesDownloaded : %s bytes\nNumUsed         : %d\nNumUsedInVidMem : %d\nWorkingSet      : %d (%s "
        "bytes)\nTotalManaged    : %d (%s bytes)\n\n",
        kStatsResourceNames[t], kgStatsGrouped(s.ApproxBytesDownloaded).text, static_cast<i32>(s.NumUsed),
        static_cast<i32>(s.NumUsedInVidMem), static_cast<i32>(s.WorkingSet), kgStatsGrouped(s.WorkingSetBytes).text,
        static_cast<i32>(s.TotalManaged), kgStatsGrouped(s.TotalBytes).text);
    DrawLine(font, y0, h, line, m_scratch.GetText());
    line += 6;
  }
}

void kgStats::Draw() {
  ++m_drawCount;
  if (!g_pEngine) return;
  // Issue does nothing while an earlier result is pending, so calling both on every Draw starts a
  // new measurement only after the last one has arrived.
  m_query->Issue();
  m_query->GetData();
  BuildMainText();
  kgFontDx* font = g_pEngine->GetDefaultFont();
  if (!font) return;
  i32 width = 0, height = 0;
  // The height of the main text becomes the top of the tables; when that text is empty it stays 0
  // and they start at the top of the screen.
  if (m_mainText.GetLength() > 0) font->GetTextExtentA(m_mainText.GetText(), &width, &height, 0);
  const f32 y0 = static_cast<f32>(height);
  const f32 h = static_cast<f32>(font->GetNominalSize());
  u32 line = 0;
  if (m_showMask & kShowMemoryTable) line = DrawMemoryTable(font, y0, h);
  if (m_showMask & kShowAllocatorTable) line = DrawAllocatorTable(font, y0, h, line);
  DrawResourceBlocks(font, y0, h, line + 1);
  if (m_mainText.GetLength() > 0) DrawLine(font, 0.f, 0.f, 0, m_mainText.GetText());
}
