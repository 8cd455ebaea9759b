// Not built yet: debug drawing (its shaders, buffers and meshes).
// The debug drawer is created and initialised with the shader bank.
#pragma once

class shdBank;

class kgImmediateDraw {
 public:
  kgImmediateDraw() = default;
  virtual ~kgImmediateDraw() = default;
  kgImmediateDraw(const kgImmediateDraw&) = delete;
  kgImmediateDraw& operator=(const kgImmediateDraw&) = delete;

  void Init(shdBank* bank) { m_pBank = bank; }
  shdBank* GetShaderBank() const { return m_pBank; }

 private:
  shdBank* m_pBank = nullptr;
};
