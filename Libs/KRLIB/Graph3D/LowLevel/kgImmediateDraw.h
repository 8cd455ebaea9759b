// Debug drawing at once, without scene objects: lines, line strips,
// triangle lists, cubes and boxes in world coordinates, streamed through a
// line buffer and a triangle buffer of 512 vertices that restart (with a
// discard) when the next batch does not fit; spheres and mesh boxes from a
// D3DX sphere and unit box, drawn in one flat colour (the pass's emissive
// colour under lighting with black material colours).
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class kgVertexDx;
class kmBox;
class kmMatrix4;
class kmSphere;
struct ID3DXMesh;
class shdBank;
class shdShader;

class kgImmediateDraw {
 public:
  using Point = kmPnt3<f32>;
  static constexpr u32 kBufferVertices = 512;

  kgImmediateDraw() = default;
  virtual ~kgImmediateDraw();
  kgImmediateDraw(const kgImmediateDraw&) = delete;
  kgImmediateDraw& operator=(const kgImmediateDraw&) = delete;

  // Makes the line, solid and wireframe shaders (registered in the bank,
  // one pass each), the two buffers and the two meshes.
  void Init(shdBank* bank);
  shdBank* GetShaderBank() const { return m_pBank; }
  // Drops the meshes, the buffers, the shaders and the point lists.
  void Release();

  void DrawLine(const Point& a, const Point& b, u32 colour) { DrawLine2(a, b, colour, colour); }
  void DrawLine2(const Point& a, const Point& b, u32 colourA, u32 colourB);
  // A batch longer than a buffer is drawn in pieces that each fit.
  void DrawLineStrip(const std::vector<Point>& points, u32 colour);
  // Every three points one triangle; the world matrix becomes the identity.
  void DrawTriangles(const std::vector<Point>& points, u32 colour);
  // The same with the caller's world matrix.
  void DrawTrianglesInPlace(const std::vector<Point>& points, u32 colour);
  // Parts whose colour has alpha 0 are not drawn: the fill first, then the
  // outline.
  void DrawCube(const Point& centre, f32 edge, u32 outline, u32 fill);
  // The outline first, then the fill.
  void DrawBox(const Point& minimum, const Point& maximum, u32 outline, u32 fill);
  // The sphere mesh scaled by the radius about the centre, filled (solid
  // shader) or in wireframe.
  void DrawSphere(const Point& centre, f32 radius, u32 colour, bool wireframe);
  void DrawBoundingSphere(const kmSphere& sphere, u32 colour);
  // The unit box stretched over [minimum, maximum], then transformed, in
  // wireframe.
  void DrawMeshBox(const kmMatrix4& transform, const Point& minimum, const Point& maximum, u32 colour);
  void DrawBoundingBox(const kmMatrix4& transform, const kmBox& box, u32 colour);

  // What tests read: the vertices used since each buffer's last restart.
  i32 GetLineUsed() const { return m_lineUsed; }
  i32 GetTriangleUsed() const { return m_triangleUsed; }
  const std::shared_ptr<shdShader>& GetLineShader() const { return m_lineShader; }
  const std::shared_ptr<shdShader>& GetSolidShader() const { return m_solidShader; }
  const std::shared_ptr<shdShader>& GetWireShader() const { return m_wireShader; }
  ID3DXMesh* GetSphereMesh() const { return m_pSphere; }
  ID3DXMesh* GetBoxMesh() const { return m_pBox; }

 private:
  // Applies pass 0 of the shader; false without one.
  static bool ActivatePass(const std::shared_ptr<shdShader>& shader);
  // Writes and draws n vertices (n fits a buffer).
  void Draw(kgVertexDx* buffer, i32& used, const Point* points, const u32* colours, u32 n, u32 primitives,
            bool identityWorld);
  void DrawTriangleList(const std::vector<Point>& points, u32 colour, bool identityWorld);
  // The colour into pass 0's emissive colour, the pass applied, subset 0
  // of the mesh drawn under the world matrix.
  void DrawMesh(ID3DXMesh* mesh, const std::shared_ptr<shdShader>& shader, const kmMatrix4& world, u32 colour,
                bool clearTextures);
  void BuildStrip(const Point& lo, const Point& hi);
  void BuildFaces();
  void DrawOutline(u32 colour);

  shdBank* m_pBank = nullptr;
  std::shared_ptr<shdShader> m_lineShader;
  std::shared_ptr<shdShader> m_solidShader;
  std::shared_ptr<shdShader> m_wireShader;
  std::shared_ptr<kgVertexDx> m_lineBuffer;
  i32 m_lineUsed = 0;
  std::shared_ptr<kgVertexDx> m_triangleBuffer;
  i32 m_triangleUsed = 0;
  ID3DXMesh* m_pSphere = nullptr;
  ID3DXMesh* m_pBox = nullptr;
  std::vector<Point> m_strip;
  std::vector<Point> m_faces;
};
