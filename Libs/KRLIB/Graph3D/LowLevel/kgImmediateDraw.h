// Not built yet: spheres and mesh boxes (they need the D3DX sphere and box
// meshes).
// Debug drawing at once, without scene objects: lines, line strips,
// triangle lists, cubes and boxes in world coordinates, streamed through a
// line buffer and a triangle buffer of 512 vertices that restart (with a
// discard) when the next batch does not fit.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class kgVertexDx;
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

  // Makes the line, solid and wireframe shaders (registered in the bank)
  // and the two buffers.
  void Init(shdBank* bank);
  shdBank* GetShaderBank() const { return m_pBank; }
  // Drops the buffers, the shaders and the point lists.
  void Release();

  void DrawLine(const Point& a, const Point& b, u32 colour) { DrawLine2(a, b, colour, colour); }
  void DrawLine2(const Point& a, const Point& b, u32 colourA, u32 colourB);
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

  // What tests read: the vertices used since each buffer's last restart.
  i32 GetLineUsed() const { return m_lineUsed; }
  i32 GetTriangleUsed() const { return m_triangleUsed; }
  const std::shared_ptr<shdShader>& GetLineShader() const { return m_lineShader; }

 private:
  // The states of pass 0 of the line shader, sent to the device: shader
  // passes are not built yet.
  void ActivateLineShader() const;
  // Writes and draws n vertices; false when they cannot fit a buffer.
  void Draw(kgVertexDx* buffer, i32& used, const Point* points, const u32* colours, u32 n, u32 primitives,
            bool identityWorld);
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
  std::vector<Point> m_strip;
  std::vector<Point> m_faces;
};
