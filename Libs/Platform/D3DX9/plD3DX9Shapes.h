// D3DX meshes as far as the engine draws them: a mesh of indexed triangles
// in a vertex and a 16-bit index buffer of its device, one attribute per
// face, and the primitive shapes built as such meshes (position and normal
// per vertex).
#pragma once

#include "D3D9/plD3D9.h"
#include "D3DX9/plD3DX9Shader.h"

struct ID3DXMesh : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) = 0;
  virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  // Sets the mesh's buffers and FVF on the device and draws the faces whose
  // attribute is the subset's, as one indexed triangle list per run of such
  // faces. A subset without faces draws nothing and succeeds.
  virtual HRESULT DrawSubset(DWORD attributeId) = 0;
  // The attribute of each face; the array lives as long as the mesh.
  virtual HRESULT GetAttributes(const DWORD** attributes) = 0;
};
typedef ID3DXMesh* LPD3DXMESH;

// A sphere about the origin: a vertex at each pole (+z first, -z last),
// stacks - 1 rings of `slices` vertices between them, 2 x slices x
// (stacks - 1) faces wound clockwise seen from outside, every face in subset
// 0. Radius above 0, at least 3 slices and 2 stacks, else
// D3DERR_INVALIDCALL. Adjacency is not produced: *adjacency becomes null.
HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float radius, UINT slices, UINT stacks, LPD3DXMESH* mesh,
                         LPD3DXBUFFER* adjacency);
// A box of that width (x), height (y) and depth (z) centred on the origin:
// four vertices for each of the six faces (each with the face's normal),
// twelve faces wound clockwise seen from outside, all in subset 0. Sizes
// below 0 give D3DERR_INVALIDCALL. Adjacency as for the sphere.
HRESULT D3DXCreateBox(IDirect3DDevice9* device, float width, float height, float depth, LPD3DXMESH* mesh,
                      LPD3DXBUFFER* adjacency);
