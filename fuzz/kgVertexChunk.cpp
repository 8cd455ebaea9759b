// Reads arbitrary bytes as a vertex declaration chunk ("decl") or a vertex
// buffer chunk ("KGVB", whose buffer is made on a running device). A chunk
// that is taken must save back as the bytes it was read from (the versions
// written as 100); one that is refused must leave the object as it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "User32/plUser32.h"

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

template <class T>
std::vector<u8> Saved(T& object) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(object.Serialize(&s));
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

void Put100(std::vector<u8>& bytes, size_t at) {
  const u8 version[4] = {100, 0, 0, 0};
  if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, version, 4);
}

// The read bytes as they save: versions 100.
std::vector<u8> Expected(const uint8_t* data, u32 read, bool vertexBuffer) {
  std::vector<u8> out(data, data + read);
  Put100(out, 4);
  if (vertexBuffer) Put100(out, 16);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "FuzzMainWindow";
  RegisterClassExA(&wc);
  HWND hwnd =
      CreateWindowExA(0, "FuzzMainWindow", "Main", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  // The engine lives for the whole run and ends before the memory manager
  // does (its regions go with it, and what they held with them).
  kgEngineDx* engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  engine->Initialize();
  const bool started = engine->Start3D() && engine->Begin3D(&hwnd);
  if (!started) std::abort();
  std::atexit([] {
    kgEngineDx* engine = g_pEngine;
    engine->End3D();
    KR_DELETE(engine);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFu) return 0;
  const bool vertexBuffer = data[0] & 1;
  ++data, --size;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  if (!vertexBuffer) {
    kgVBDeclaration d;
    d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
    const std::vector<u8> before = Saved(d);
    if (d.Serialize(&stream)) {
      FuzzSupport::Check(Saved(d) == Expected(data, stream.Tell(), false));
    } else {
      FuzzSupport::Check(Saved(d) == before);
    }
    return 0;
  }
  kgVertexDx b;
  b.Reset();
  b.CreateFromFormatCode(2, 0, 0x21, D3DPT_LINELIST);
  b.Unlock();
  const std::vector<u8> before = Saved(b);
  if (!b.Serialize(&stream)) {
    FuzzSupport::Check(Saved(b) == before);
    return 0;
  }
  const std::vector<u8> saved = Saved(b);
  const std::vector<u8> expected = Expected(data, stream.Tell(), true);
  FuzzSupport::Check(saved.size() == expected.size());
  // Without a device buffer (one the device would not make) the vertices save as zeros.
  const size_t vertexBytes = static_cast<size_t>(b.GetVertexCount()) * b.GetStride();
  const size_t compared = b.GetDeviceBuffer() ? saved.size() : saved.size() - vertexBytes;
  FuzzSupport::Check(std::memcmp(saved.data(), expected.data(), compared) == 0);
  return 0;
}
