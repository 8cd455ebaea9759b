/*
 * Builds sphere and box meshes as indexed triangle lists whose vertices carry a position and a
 * normal. Each create function checks its arguments, fills a ShapeData in system memory and passes
 * it to MakeMesh, which copies it into a vertex and an index buffer and wraps both in a Mesh.
 * Vertices have to be in the ShapeData before AddFace names them, because it reads their positions
 * to settle the winding. Indices are 16 bits wide, so a shape can have no more than 65536
 * vertices.
 */
#include "D3DX9/plD3DX9Shapes.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kShapeFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// Byte layout that kShapeFvf describes: position, then normal, 24 bytes in all. MakeMesh copies
// these structs raw and DrawSubset uses their size as the stride, so a changed member needs a
// matching change to the FVF.
struct ShapeVertex {
  float x, y, z;
  float nx, ny, nz;
};

struct Vec {
  float x, y, z;
};

Vec Sub(const ShapeVertex& a, const ShapeVertex& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// What a shape is built from before it becomes a mesh.
struct ShapeData {
  std::vector<ShapeVertex> vertices;
  std::vector<WORD> indices;

  // Appends the triangle wound clockwise seen from the side `outward`
  // points to.
  void AddFace(WORD a, WORD b, WORD c, const Vec& outward) {
    // In Direct3D's left-handed space this cross product points towards a viewer who sees a, b, c
    // clockwise. With a = (0,0,0), b = (0,1,0), c = (1,0,0) it is (0,0,-1), towards a viewer on
    // the negative z side.
    const Vec n = Cross(Sub(vertices[b], vertices[a]), Sub(vertices[c], vertices[a]));
    // Only the sign counts, so outward need not be unit length. A triangle without area gives 0
    // and keeps its order.
    if (Dot(n, outward) < 0.f) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
  }
};

class Mesh final : public plComObject<ID3DXMesh> {
 public:
  // Takes over the caller's references to both buffers but adds its own to the device; the
  // destructor releases all three.
  Mesh(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vertices, IDirect3DIndexBuffer9* indices, DWORD vertexCount,
       DWORD faceCount)
      : m_device(device),
        m_vertices(vertices),
        m_indices(indices),
        m_vertexCount(vertexCount),
        m_attributes(faceCount, 0) {
    m_device->AddRef();
  }
  ~Mesh() override {
    m_indices->Release();
    m_vertices->Release();
    m_device->Release();
  }

  // The caller receives a reference of its own and must release it; the two buffer getters work
  // the same way.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
  }
  DWORD GetNumFaces() override { return static_cast<DWORD>(m_attributes.size()); }
  DWORD GetNumVertices() override { return m_vertexCount; }
  DWORD GetFVF() override { return kShapeFvf; }
  DWORD GetNumBytesPerVertex() override { return sizeof(ShapeVertex); }
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    m_vertices->AddRef();
    *buffer = m_vertices;
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    m_indices->AddRef();
    *buffer = m_indices;
    return D3D_OK;
  }
  // Offset 0 and size 0 lock the whole buffer.
  HRESULT LockVertexBuffer(DWORD flags, void** data) override { return m_vertices->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return m_vertices->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, void** data) override { return m_indices->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return m_indices->Unlock(); }
  // Hands out the mesh's own array, not a copy, so the pointer is good only while the mesh lives.
  HRESULT GetAttributes(const DWORD** attributes) override {
    if (!attributes) return D3DERR_INVALIDCALL;
    *attributes = m_attributes.data();
    return D3D_OK;
  }

  // Draws each unbroken run of faces with the wanted id in one call. For ids 0,0,1,0, subset 0
  // takes two calls: two faces from index 0, then one face from index 9. An id that no face has
  // returns D3D_OK and leaves the device state untouched.
  HRESULT DrawSubset(DWORD attributeId) override {
    bool sourcesSet = false;
    const size_t faces = m_attributes.size();
    for (size_t first = 0; first < faces;) {
      if (m_attributes[first] != attributeId) {
        ++first;
        continue;
      }
      size_t end = first;
      while (end < faces && m_attributes[end] == attributeId) ++end;
      if (!sourcesSet) {
        m_device->SetStreamSource(0, m_vertices, 0, sizeof(ShapeVertex));
        m_device->SetIndices(m_indices);
        m_device->SetFVF(kShapeFvf);
        sourcesSet = true;
      }
      const HRESULT hr = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertexCount,
                                                        static_cast<UINT>(first * 3), static_cast<UINT>(end - first));
      if (FAILED(hr)) return hr;
      first = end;
    }
    return D3D_OK;
  }

 private:
  IDirect3DDevice9* m_device;
  IDirect3DVertexBuffer9* m_vertices;
  IDirect3DIndexBuffer9* m_indices;
  DWORD m_vertexCount;
  // One id per face, all 0 from the constructor; the length also serves as the face count.
  std::vector<DWORD> m_attributes;
};

HRESULT MakeMesh(IDirect3DDevice9* device, const ShapeData& shape, LPD3DXMESH* mesh) {
  const UINT vertexBytes = static_cast<UINT>(shape.vertices.size() * sizeof(ShapeVertex));
  const UINT indexBytes = static_cast<UINT>(shape.indices.size() * sizeof(WORD));
  IDirect3DVertexBuffer9* vb = nullptr;
  HRESULT hr = device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kShapeFvf, D3DPOOL_MANAGED, &vb, nullptr);
  if (FAILED(hr)) return hr;
  IDirect3DIndexBuffer9* ib = nullptr;
  hr = device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
  if (FAILED(hr)) {
    vb->Release();
    return hr;
  }
  void* data = nullptr;
  // A failed vertex lock skips the index copy, and hr carries either lock failure to the shared
  // release below.
  if (SUCCEEDED(hr = vb->Lock(0, 0, &data, 0))) {
    std::memcpy(data, shape.vertices.data(), vertexBytes);
    vb->Unlock();
    if (SUCCEEDED(hr = ib->Lock(0, 0, &data, 0))) {
      std::memcpy(data, shape.indices.data(), indexBytes);
      ib->Unlock();
    }
  }
  if (FAILED(hr)) {
    ib->Release();
    vb->Release();
    return hr;
  }
  *mesh =
      new Mesh(device, vb, ib, static_cast<DWORD>(shape.vertices.size()), static_cast<DWORD>(shape.indices.size() / 3));
  return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float radius, UINT slices, UINT stacks, LPD3DXMESH* mesh,
                         LPD3DXBUFFER* adjacency) {
  if (adjacency) *adjacency = nullptr;
  // Written as a negation so that a NaN radius is refused too.
  if (!device || !mesh || !(radius > 0.f) || slices < 3 || stacks < 2) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  // Two poles plus stacks - 1 rings of slices vertices: 8 slices and 4 stacks give 2 + 8 * 3 = 26.
  // The 64-bit product keeps huge arguments from wrapping past the limit check.
  const unsigned long long vertexCount = 2ull + static_cast<unsigned long long>(slices) * (stacks - 1);
  if (vertexCount > 0x10000ull) return D3DERR_INVALIDCALL;
  constexpr float kPi = 3.14159265358979323846f;
  ShapeData shape;
  shape.vertices.reserve(static_cast<size_t>(vertexCount));
  shape.vertices.push_back({0.f, 0.f, radius, 0.f, 0.f, 1.f});
  // Starts at 1 and stops before stacks because each pole is a single vertex, added outside the
  // loop.
  for (UINT i = 1; i < stacks; ++i) {
    const float phi = kPi * static_cast<float>(i) / static_cast<float>(stacks);
    for (UINT j = 0; j < slices; ++j) {
      const float theta = 2.f * kPi * static_cast<float>(j) / static_cast<float>(slices);
      const float nx = std::sin(phi) * std::cos(theta), ny = std::sin(phi) * std::sin(theta), nz = std::cos(phi);
      shape.vertices.push_back({radius * nx, radius * ny, radius * nz, nx, ny, nz});
    }
  }
  shape.vertices.push_back({0.f, 0.f, -radius, 0.f, 0.f, -1.f});
  const WORD bottom = static_cast<WORD>(vertexCount - 1);
  // Vertex 0 is the top pole, so ring 1 starts at index 1. The modulo closes the ring: with 8
  // slices, ring(1, 8) is ring(1, 0), which is 1.
  const auto ring = [slices](UINT i, UINT j) { return static_cast<WORD>(1 + (i - 1) * slices + j % slices); };
  // Outward is the direction of the face's first vertex plus the others.
  const auto outward = [&shape](WORD a, WORD b, WORD c) {
    // The sphere is centred on the origin, so the sum of the corners points away from its centre.
    const ShapeVertex &p = shape.vertices[a], &q = shape.vertices[b], &r = shape.vertices[c];
    return Vec{p.x + q.x + r.x, p.y + q.y + r.y, p.z + q.z + r.z};
  };
  const auto add = [&](WORD a, WORD b, WORD c) { shape.AddFace(a, b, c, outward(a, b, c)); };
  for (UINT j = 0; j < slices; ++j) add(0, ring(1, j), ring(1, j + 1));
  // Two triangles per quad between neighbouring rings. With 2 stacks there is one ring, this loop
  // does nothing and the two caps meet there.
  for (UINT i = 1; i + 1 < stacks; ++i)
    for (UINT j = 0; j < slices; ++j) {
      add(ring(i, j), ring(i + 1, j), ring(i, j + 1));
      add(ring(i, j + 1), ring(i + 1, j), ring(i + 1, j + 1));
    }
  for (UINT j = 0; j < slices; ++j) add(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
  return MakeMesh(device, shape, mesh);
}

HRESULT D3DXCreateBox(IDirect3DDevice9* device, float width, float height, float depth, LPD3DXMESH* mesh,
                      LPD3DXBUFFER* adjacency) {
  if (adjacency) *adjacency = nullptr;
  // A size of 0 is allowed and gives a flat box.
  if (!device || !mesh || width < 0.f || height < 0.f || depth < 0.f) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  const float h[3] = {width / 2.f, height / 2.f, depth / 2.f};
  ShapeData shape;
  // Six faces of four corners each; corners are not shared between faces because each face needs
  // its own normal.
  shape.vertices.reserve(24);
  shape.indices.reserve(36);
  // Each face: the axis of its normal and the normal's sign; its four
  // corners go round the face.
  for (int axis = 0; axis < 3; ++axis)
    for (const float sign : {-1.f, 1.f}) {
      // The other two axes in cyclic order, so u cross v points along +axis. The corner order
      // therefore suits sign 1, and AddFace swaps it for sign -1.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const WORD first = static_cast<WORD>(shape.vertices.size());
      static const float kCorners[4][2] = {{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}};
      for (const auto& c : kCorners) {
        float p[3], n[3] = {0.f, 0.f, 0.f};
        p[axis] = sign * h[axis];
        p[u] = c[0] * h[u];
        p[v] = c[1] * h[v];
        n[axis] = sign;
        shape.vertices.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
      }
      Vec normal{0.f, 0.f, 0.f};
      (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = sign;
      // Both triangles share the diagonal from the first corner to the third.
      shape.AddFace(first, static_cast<WORD>(first + 1), static_cast<WORD>(first + 2), normal);
      shape.AddFace(first, static_cast<WORD>(first + 2), static_cast<WORD>(first + 3), normal);
    }
  return MakeMesh(device, shape, mesh);
}
