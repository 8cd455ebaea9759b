// Screen-space 2D drawing. So far it is only created and initialised with
// the shader bank; its shaders and buffers come with the drawing itself.
#pragma once

class shdBank;

class kgDraw2D {
 public:
  kgDraw2D() = default;
  virtual ~kgDraw2D() = default;
  kgDraw2D(const kgDraw2D&) = delete;
  kgDraw2D& operator=(const kgDraw2D&) = delete;

  void Init(shdBank* bank) { m_pBank = bank; }
  shdBank* GetShaderBank() const { return m_pBank; }

 private:
  shdBank* m_pBank = nullptr;
};
