// The primitive meshes: their vertices lie on the shape, every face is
// wound clockwise seen from outside (the default cull mode keeps it), and a
// subset draws as one indexed triangle list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "D3DX9/plD3DX9Shapes.h"
#include "plD3D9/plD3D9Fixture.h"

namespace {

// The layout of D3DFVF_XYZ with D3DFVF_NORMAL, 24 bytes. Read casts the locked vertices to it, so
// the two must agree.
struct Vertex {
  float x, y, z, nx, ny, nz;
};

struct Contents {
  std::vector<Vertex> vertices;
  std::vector<WORD> indices;
};

// Copies both buffers out and unlocks them, so the checks hold no lock. The mesh must have 16-bit
// indices, three to a face.
Contents Read(ID3DXMesh* mesh) {
  Contents c;
  void* data = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  const Vertex* v = static_cast<const Vertex*>(data);
  c.vertices.assign(v, v + mesh->GetNumVertices());
  mesh->UnlockVertexBuffer();
  EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  const WORD* i = static_cast<const WORD*>(data);
  c.indices.assign(i, i + mesh->GetNumFaces() * 3);
  mesh->UnlockIndexBuffer();
  return c;
}

// (b - a) x (c - a) against the outward direction: positive for a face
// wound clockwise seen from outside in the left-handed frame.
float Facing(const Contents& c, size_t face, float ox, float oy, float oz) {
  const Vertex& a = c.vertices[c.indices[face * 3]];
  const Vertex& b = c.vertices[c.indices[face * 3 + 1]];
  const Vertex& d = c.vertices[c.indices[face * 3 + 2]];
  // Example: corners (0,0,0), (0,1,0), (1,0,0) have the cross product (0,0,-1). With the outward
  // direction (0,0,-1) the result is 1, so the face counts as clockwise seen from the negative z
  // side. Just the sign matters, so the direction need not have length 1; a face without area
  // gives 0.
  const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const float vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
  return (uy * vz - uz * vy) * ox + (uz * vx - ux * vz) * oy + (ux * vy - uy * vx) * oz;
}

class plD3DX9Shapes : public plD3D9Fixture {};

TEST_F(plD3DX9Shapes, SphereLiesOnItsRadiusAndFacesOutward) {
  plD3D9Device* device = Device();
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateSphere(device, 2.f, 8, 8, &mesh, nullptr), D3D_OK);
  // Two poles and 7 rings of 8 vertices make 58. The faces are 8 at each pole and two for each of
  // the 8 quads in the 6 bands between rings: 16 + 96 = 112.
  EXPECT_EQ(mesh->GetNumVertices(), 58u);
  EXPECT_EQ(mesh->GetNumFaces(), 112u);
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  EXPECT_EQ(mesh->GetNumBytesPerVertex(), 24u);
  const Contents c = Read(mesh);
  // The poles lie on the z axis, the positive one first and the negative one last.
  EXPECT_FLOAT_EQ(c.vertices.front().z, 2.f);
  EXPECT_FLOAT_EQ(c.vertices.back().z, -2.f);
  for (const Vertex& v : c.vertices) {
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.f, 1e-5f);
    // For a sphere round the origin the normal is the position divided by the radius.
    EXPECT_NEAR(v.nx * 2.f, v.x, 1e-5f);
    EXPECT_NEAR(v.nz * 2.f, v.z, 1e-5f);
  }
  std::map<std::pair<WORD, WORD>, int> edges;
  for (size_t f = 0; f < mesh->GetNumFaces(); ++f) {
    for (int k = 0; k < 3; ++k) {
      // Fatal, because the index is used to reach into the vertices just below.
      ASSERT_LT(c.indices[f * 3 + k], c.vertices.size());
      // Edges are counted with their direction; the remainder leads the third edge back to the
      // first corner.
      ++edges[{c.indices[f * 3 + k], c.indices[f * 3 + (k + 1) % 3]}];
    }
    const Vertex& a = c.vertices[c.indices[f * 3]];
    const Vertex& b = c.vertices[c.indices[f * 3 + 1]];
    const Vertex& d = c.vertices[c.indices[f * 3 + 2]];
    // The sum of the corners points from the centre through the face, which serves as the outward
    // direction.
    EXPECT_GT(Facing(c, f, a.x + b.x + d.x, a.y + b.y + d.y, a.z + b.z + d.z), 0.f) << "face " << f;
  }
  // A closed surface: every edge once in each direction.
  for (const auto& [edge, count] : edges) {
    // A count of 2 would mean two neighbours wound in opposite senses, and a missing reverse edge
    // a hole.
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
  }
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(plD3DX9Shapes, BoxHasFourCornersAndTwoOutwardFacesPerSide) {
  plD3D9Device* device = Device();
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateBox(device, 2.f, 4.f, 6.f, &mesh, nullptr), D3D_OK);
  // Six sides with four corners each: corners are not shared between sides, since their normals
  // differ.
  ASSERT_EQ(mesh->GetNumVertices(), 24u);
  ASSERT_EQ(mesh->GetNumFaces(), 12u);
  const Contents c = Read(mesh);
  for (const Vertex& v : c.vertices) {
    // The box is centred on the origin, so sizes 2, 4 and 6 put the corners at 1, 2 and 3.
    EXPECT_FLOAT_EQ(std::fabs(v.x), 1.f);
    EXPECT_FLOAT_EQ(std::fabs(v.y), 2.f);
    EXPECT_FLOAT_EQ(std::fabs(v.z), 3.f);
    // The normal points out of the face the vertex belongs to.
    EXPECT_FLOAT_EQ(std::fabs(v.nx) + std::fabs(v.ny) + std::fabs(v.nz), 1.f);
    EXPECT_GT(v.nx * v.x + v.ny * v.y + v.nz * v.z, 0.f);
  }
  for (size_t f = 0; f < 12; ++f) {
    const Vertex& n = c.vertices[c.indices[f * 3]];
    for (int k = 1; k < 3; ++k) {
      const Vertex& o = c.vertices[c.indices[f * 3 + k]];
      // The facing check below takes the normal of the first corner for the whole face, which
      // holds only if the three agree.
      EXPECT_TRUE(o.nx == n.nx && o.ny == n.ny && o.nz == n.nz) << "face " << f << " mixes sides";
    }
    EXPECT_GT(Facing(c, f, n.nx, n.ny, n.nz), 0.f) << "face " << f;
  }
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(plD3DX9Shapes, SubsetDrawsAsOneIndexedList) {
  plD3D9Device* device = Device();
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateBox(device, 1.f, 1.f, 1.f, &mesh, nullptr), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The box has the one subset 0. Another number is no error but draws nothing.
  EXPECT_EQ(mesh->DrawSubset(1), D3D_OK);
  EXPECT_TRUE(device->FrameDrawCalls().empty());
  EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
  ASSERT_EQ(device->FrameDrawCalls().size(), 1u);
  const plD3D9DrawCall& call = device->FrameDrawCalls()[0];
  EXPECT_EQ(call.kind, plD3D9DrawCall::kIndexedPrimitive);
  EXPECT_EQ(call.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(call.primitiveCount, 12u);
  EXPECT_EQ(call.numVertices, 24u);
  EXPECT_EQ(call.fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  device->EndScene();
  // The device holds the buffers until others are set.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  EXPECT_EQ(mesh->Release(), 0u);
}

TEST_F(plD3DX9Shapes, RefusesShapesItCannotBuild) {
  plD3D9Device* device = Device();
  ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(0x1);
  // Refused are radii of zero or less, fewer than 3 slices, fewer than 2 stacks, and a sphere too
  // fine for its indices: 1000 by 1000 needs 2 + 999 * 1000 vertices, more than 16 bits can
  // number.
  const struct {
    float radius;
    UINT slices, stacks;
  } spheres[] = {{0.f, 8, 8}, {-1.f, 8, 8}, {1.f, 2, 8}, {1.f, 8, 1}, {1.f, 1000, 1000}};
  for (const auto& s : spheres) {
    EXPECT_EQ(D3DXCreateSphere(device, s.radius, s.slices, s.stacks, &mesh, nullptr), D3DERR_INVALIDCALL)
        << s.radius << " " << s.slices << " " << s.stacks;
  }
  EXPECT_EQ(D3DXCreateBox(device, -1.f, 1.f, 1.f, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateBox(nullptr, 1.f, 1.f, 1.f, &mesh, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateSphere(device, 1.f, 8, 8, nullptr, nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
