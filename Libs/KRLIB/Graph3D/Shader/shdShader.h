// A shader: a named, ordered list of passes plus its own copy of one batch of
// mesh geometry, in a vertex buffer laid out by the shader's vertex
// declaration and a 16-bit index buffer. Drawers call Begin, ActivatePass for
// each index below the count Begin answered, and End when that count was not
// 0. Subclasses override the virtual operations (effect-file shaders draw
// through an effect, the standard shader maps material colours onto pass 0).
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"

class dispDev;
class kgIndexDx;
class kgVertexDx;
class mshTriMeshData;
class sgDrawContext;
class shdPass;
struct shdShaderEffect;

// The render phases a shader's mask names: the same bits as the scene
// graph's draw-context phases (sgPHASE_*), which draw the shaders whose mask
// holds the current phase.
enum : u32 {
  shdPHASE_OPAQUE = 1,
  shdPHASE_ALPHA = 2,
  shdPHASE_ADDITIVE = 4,
};

// One batch of a mesh as a shader takes it: the mesh's vertex data, its
// 16-bit index array, the index range [firstIndex, endIndex) and the vertex
// range [firstVertex, lastVertex].
struct shdBatch {
  const mshTriMeshData* mesh = nullptr;
  const u16* indices = nullptr;
  u32 indexArrayLength = 0;
  u32 firstIndex = 0;
  u32 endIndex = 0;
  u32 firstVertex = 0;
  u32 lastVertex = 0;
};

class shdShader {
 public:
  typedef std::vector<std::shared_ptr<shdPass>> PassList;

  explicit shdShader(dispDev* stateCache);
  // Unless the buffers are shared, the vertex buffers go back to the
  // engine's vertex-buffer manager.
  virtual ~shdShader();
  shdShader(const shdShader&) = delete;
  shdShader& operator=(const shdShader&) = delete;

  // A new empty shader of the same class.
  virtual std::shared_ptr<shdShader> Create() const;
  // Refills a dynamic shader's vertices; answers the number of enabled
  // passes. The base class does not read the context.
  virtual u32 Begin(const sgDrawContext* context);
  virtual void End() {}
  // Applies the index-th enabled pass and draws the batch; beyond the enabled
  // passes it reports on the assertion channel and draws nothing.
  virtual bool ActivatePass(u32 index);
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual bool IsPlainShader() const { return true; }
  // Colours are 32-bit, stored as bytes blue, green, red, alpha; these act in
  // the standard shader only.
  virtual void SetAmbient(u32) {}
  virtual void SetDiffuse(u32) {}
  virtual void SetEmissive(u32) {}
  virtual void SetTextureFactor(u32) {}
  virtual void SetBaseTexture(const char*, const char*) {}
  virtual void SetBasePass(const std::shared_ptr<shdPass>&) {}
  virtual void SetSecondPass(const std::shared_ptr<shdPass>&) {}
  virtual void EnableSecondPass(bool) {}
  virtual void Reserved3(u32) {}
  virtual void SetThirdPass(const std::shared_ptr<shdPass>&) {}
  virtual void EnableThirdPass(bool) {}
  virtual void SetShaderEffect(const shdShaderEffect*) {}
  // Locks vertex buffer 0 and fills it from the mesh over the shader's
  // vertex range.
  virtual void RefillVertices(const mshTriMeshData& mesh);
  // Index buffer 0 from the array over the index range, rebased to the first
  // vertex.
  virtual void FillIndices(const u16* indices);
  // Vertex records (v - firstVertex) at the declaration's offsets, a vertex
  // size apart; elements the declaration lacks are left untouched.
  virtual void FillVertices(const mshTriMeshData& mesh, u32 firstVertex, u32 lastVertex, void* destination);
  // Keeps the ranges, makes the index and vertex buffers and fills them. A
  // batch whose ranges do not fit its arrays, or that holds more than 65,536
  // vertices, is refused with a log line.
  virtual bool CreateBuffers(const shdBatch& batch);
  // One indexed triangle list of buffer pair i; nothing without buffers.
  virtual void DrawBatch(u32 bufferIndex);
  // Mask, declaration, name (from another shader) and a copy of each pass,
  // appended; buffers are not copied.
  virtual void CopyFrom(const shdShader& other);
  virtual bool Reserved4() { return true; }
  virtual void Dump(krString& out) const;
  // Device loss: the buffers are kept by the vertex-buffer manager and the
  // managed pool, so the shader has nothing of its own to release.
  virtual void InvalidateDeviceObjects() {}
  virtual void RestoreDeviceObjects() {}

  const krString& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name; }
  dispDev* GetStateCache() const { return m_pStateCache; }

  void AddPass(const std::shared_ptr<shdPass>& pass) { m_passes.push_back(pass); }
  // Callers keep the index below the pass count.
  const std::shared_ptr<shdPass>& GetPass(u32 index) const { return m_passes[index]; }
  u32 GetPassCount() const { return static_cast<u32>(m_passes.size()); }
  bool HasPhase(u32 mask) const { return (m_phaseMask & mask) != 0; }
  u32 GetPhaseMask() const { return m_phaseMask; }
  void SetPhaseMask(u32 mask) { m_phaseMask = mask; }
  // Distinct texture-coordinate channels of every stage of every pass, -1
  // left out.
  u32 CountUVChannels() const;

  kgVBDeclaration& GetDeclaration() { return m_declaration; }
  const kgVBDeclaration& GetDeclaration() const { return m_declaration; }
  bool IsDynamic() const { return m_dynamic != 0; }
  void SetDynamic(bool dynamic) { m_dynamic = dynamic ? 1 : 0; }
  void SetSharedBuffers(bool shared) { m_sharedBuffers = shared ? 1 : 0; }
  const std::vector<std::shared_ptr<kgVertexDx>>& GetVertexBuffers() const { return m_vertexBuffers; }
  const std::vector<std::shared_ptr<kgIndexDx>>& GetIndexBuffers() const { return m_indexBuffers; }
  const u8* GetChannelTable() const { return m_channels; }

 private:
  dispDev* m_pStateCache;
  krString m_name;
  u8 m_channels[8] = {};
  u32 m_phaseMask = shdPHASE_OPAQUE;
  PassList m_passes;
  const mshTriMeshData* m_pSourceMesh = nullptr;
  kgVBDeclaration m_declaration;
  u8 m_dynamic = 0;
  u8 m_sharedBuffers = 0;
  std::vector<std::shared_ptr<kgVertexDx>> m_vertexBuffers;
  std::vector<std::shared_ptr<kgIndexDx>> m_indexBuffers;
  u32 m_firstVertex = 0;
  u32 m_lastVertex = 0;
  u32 m_firstIndex = 0;
  u32 m_endIndex = 0;
};
