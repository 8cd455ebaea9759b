// The standard shader: a shader of fixed-function passes built from a
// standard material, which remembers three of its passes by role (base,
// second, third) so that game code can change the material at run time.
#pragma once

#include <memory>

#include "Graph3D/Shader/shdShader.h"

class shdStdShader : public shdShader {
 public:
  explicit shdStdShader(dispDev* stateCache) : shdShader(stateCache) {}
  ~shdStdShader() override;

  std::shared_ptr<shdShader> Create() const override;
  // Colours are bytes blue, green, red, alpha; they change pass 0's
  // material (nothing without a pass).
  void SetAmbient(u32 color) override;
  void SetDiffuse(u32 color) override;
  void SetEmissive(u32 color) override;
  // Pass 0's texture factor, through the state-set rules.
  void SetTextureFactor(u32 color) override;
  // Stage 0 of the base pass loads the colour and alpha texture (nothing
  // without a base pass or a stage).
  void SetBaseTexture(const char* colorName, const char* alphaName) override;
  void SetBasePass(const std::shared_ptr<shdPass>& pass) override { m_basePass = pass; }
  void SetSecondPass(const std::shared_ptr<shdPass>& pass) override { m_secondPass = pass; }
  void EnableSecondPass(bool enable) override;
  void SetThirdPass(const std::shared_ptr<shdPass>& pass) override { m_thirdPass = pass; }
  void EnableThirdPass(bool enable) override;
  // The shader part, then the roles pointed at this shader's own copies.
  void CopyFrom(const shdShader& other) override;

  const std::shared_ptr<shdPass>& GetBasePass() const { return m_basePass; }
  const std::shared_ptr<shdPass>& GetSecondPass() const { return m_secondPass; }
  const std::shared_ptr<shdPass>& GetThirdPass() const { return m_thirdPass; }

 private:
  std::shared_ptr<shdPass> m_basePass;
  std::shared_ptr<shdPass> m_secondPass;
  std::shared_ptr<shdPass> m_thirdPass;
};
