// Not built yet: screen-space 2D drawing (its shaders, buffers and batches).
// The drawer is created and initialised with the shader bank.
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
