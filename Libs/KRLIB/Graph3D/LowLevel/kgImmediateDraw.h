// The debug drawer. So far it is only created and initialised with the
// shader bank; its shaders, buffers and meshes come with the drawing itself.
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
