/*
 * Checks which draw calls are accepted, how they are counted and recorded, and what a present does
 * with the record. Draws must lie between BeginScene and EndScene, need a vertex format and a
 * buffer on every stream it uses, and must stay inside the bound vertices and indices. Accepted
 * calls gather in the frame's list until Present moves them to the presented list. Refused calls,
 * and calls made while the device is lost, leave no trace in the counters.
 */
#include "plD3D9Fixture.h"

namespace {

// Owns the shared vertex buffer, which is released before the fixture's own teardown runs.
class Draws : public plD3D9Fixture {
 protected:
  // A device with a 12-vertex XYZ buffer on stream 0.
  plD3D9Device* Ready() {
    plD3D9Device* device = Device();
    EXPECT_EQ(m_device->CreateVertexBuffer(12 * 12, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &m_vb, nullptr),
              D3D_OK);
    EXPECT_EQ(m_device->SetStreamSource(0, m_vb, 0, 12), D3D_OK);
    EXPECT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
    return device;
  }
  void TearDown() override {
    if (m_vb) m_vb->Release();
    plD3D9Fixture::TearDown();
  }

  IDirect3DVertexBuffer9* m_vb = nullptr;
};

TEST_F(Draws, CountedAndRecordedPerFrame) {
  plD3D9Device* device = Ready();
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  // Scenes do not nest.
  EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
  // Three triangles from vertex 3 use vertices 3 to 11, exactly up to the end of the buffer.
  ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 3), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 10), D3D_OK);
  // Twelve vertices hold no eleventh strip triangle from vertex 0.
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 11), D3DERR_INVALIDCALL);
  // The primitive types run from 1 to 6, so 7 is none of them.
  EXPECT_EQ(m_device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 1), D3DERR_INVALIDCALL);

  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 2), D3DERR_INVALIDCALL);  // no indices
  ASSERT_EQ(m_device->SetIndices(ib), D3D_OK);
  // Base 4 plus minimum 2 plus 6 vertices ends at 12, the buffer's size, and two triangles use all
  // six indices. Below, start 3 would need nine indices, and base 8 with 6 vertices would reach
  // 14.
  ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 2, 6, 0, 2), D3D_OK);
  EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 3, 2),
            D3DERR_INVALIDCALL);  // past the indices
  EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 6, 0, 1),
            D3DERR_INVALIDCALL);  // past the vertices
  ib->Release();
  ASSERT_EQ(m_device->EndScene(), D3D_OK);

  EXPECT_EQ(device->DrawCallCount(), 3u);
  // 3 + 10 + 2 primitives from the accepted draws; the refused ones add nothing.
  EXPECT_EQ(device->PrimitiveCount(), 15u);
  ASSERT_EQ(device->FrameDrawCalls().size(), 3u);
  // These references point into the frame's list, so they have to be read before Present empties
  // it.
  const plD3D9DrawCall& first = device->FrameDrawCalls()[0];
  EXPECT_EQ(first.kind, plD3D9DrawCall::kPrimitive);
  EXPECT_EQ(first.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(first.start, 3u);
  EXPECT_EQ(first.numVertices, 9u);
  EXPECT_EQ(first.fvf, D3DFVF_XYZ);
  const plD3D9DrawCall& indexed = device->FrameDrawCalls()[2];
  EXPECT_EQ(indexed.kind, plD3D9DrawCall::kIndexedPrimitive);
  EXPECT_EQ(indexed.baseVertexIndex, 4);
  EXPECT_EQ(indexed.minVertexIndex, 2u);

  const RECT source = {0, 0, 320, 240};
  const RECT dest = {10, 10, 330, 250};
  // The handle is just a value to find again in the recorded present.
  HWND view = reinterpret_cast<HWND>(0x2000);
  ASSERT_EQ(m_device->Present(&source, &dest, view, nullptr), D3D_OK);
  EXPECT_TRUE(device->FrameDrawCalls().empty());
  EXPECT_EQ(device->PresentedDrawCalls().size(), 3u);
  EXPECT_EQ(device->PresentCount(), 1u);
  EXPECT_TRUE(device->LastPresent().hasSource);
  EXPECT_EQ(device->LastPresent().dest.right, 330);
  EXPECT_EQ(device->LastPresent().window, view);
}

TEST_F(Draws, FormatStreamsAndUserPointers) {
  plD3D9Device* device = Ready();
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  // Format 0 takes away the one set by Ready, so the draw has nothing to read vertices with.
  ASSERT_EQ(m_device->SetFVF(0), D3D_OK);
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);  // no vertex format

  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D_OK);
  UINT count = 0;
  // A null array asks for the count alone, and the end marker is counted: two elements and the end
  // give 3.
  ASSERT_EQ(decl->GetDeclaration(nullptr, &count), D3D_OK);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(m_device->SetVertexDeclaration(decl), D3D_OK);
  // The device keeps the bound declaration, so the draws below can still use it.
  decl->Release();
  // Stream 1 of the declaration has no buffer.
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(m_device->SetStreamSource(1, m_vb, 0, 4), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitive(D3DPT_POINTLIST, 0, 12), D3D_OK);
  // A draw through a declaration records format 0.
  EXPECT_EQ(device->FrameDrawCalls().back().fvf, 0u);

  const float vertices[9] = {};
  ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ), D3D_OK);
  ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3D_OK);
  // The user-pointer call leaves stream 0 empty.
  IDirect3DVertexBuffer9* stream0 = nullptr;
  // Starting from 1 makes the zero written for the stride visible.
  UINT offset = 1, stride = 1;
  ASSERT_EQ(m_device->GetStreamSource(0, &stream0, &offset, &stride), D3D_OK);
  EXPECT_EQ(stream0, nullptr);
  EXPECT_EQ(stride, 0u);
  const WORD indices[3] = {0, 1, 2};
  ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, vertices, 12),
            D3D_OK);
  EXPECT_EQ(device->DrawCallCount(), 3u);
  EXPECT_EQ(device->FrameDrawCalls().back().kind, plD3D9DrawCall::kIndexedPrimitiveUP);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // inside the scene
  ASSERT_EQ(m_device->EndScene(), D3D_OK);

  // No end marker is present, and 70 elements exceed the 64 that a declaration may hold, so the
  // search for the end has to give up.
  D3DVERTEXELEMENT9 noEnd[70];
  for (D3DVERTEXELEMENT9& e : noEnd) e = {0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0};
  EXPECT_EQ(m_device->CreateVertexDeclaration(noEnd, &decl), D3DERR_INVALIDCALL);
}

TEST_F(Draws, NothingIsCountedWhileTheDeviceIsLost) {
  plD3D9Device* device = Ready();
  // The scene opens before the loss, so being outside a scene cannot influence the answers below.
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  plD3D9::LoseDevices();
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  EXPECT_EQ(device->DrawCallCount(), 0u);
}

}  // namespace
