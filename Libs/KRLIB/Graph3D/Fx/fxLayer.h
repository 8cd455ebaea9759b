// Screen-space layers: one quad over a rectangle of the current render
// target, drawn through a one-pass shader that samples a render target, to
// copy, blur, tint or transform an image. The base is the copy layer; the
// others replace the steps they draw differently.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "Graph3D/Fx/fxRenderTarget.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"

class kgVertexDx;
class shdPass;
class shdPixelShader;
class shdShader;

class fxLayer {
 public:
  // Usage of every layer quad: dynamic, write-only.
  static constexpr u32 kQuadUsage = 0x208;
  static constexpr u32 kQuadVertices = 4;

  fxLayer() = default;
  virtual ~fxLayer();
  fxLayer(const fxLayer&) = delete;
  fxLayer& operator=(const fxLayer&) = delete;

  virtual void CreateResources();
  virtual void CreateShader();
  virtual void CreateQuad(const kgVBDeclaration& declaration);
  // Redirects rendering into the source (cleared) so that a scene can be
  // drawn into it; EndCapture ends that.
  virtual void BeginCapture();
  virtual void EndCapture();
  // Draws the source over the whole of the target (cleared first).
  virtual void Apply(const fxRenderTargetPtr& target, const fxRenderTargetPtr& source);
  virtual void DrawRect(f32 x, f32 y, f32 width, f32 height);
  // DrawRect over the device's current viewport.
  virtual void Draw();
  virtual void FillQuad(f32 x, f32 y, f32 width, f32 height);
  virtual void Prepare();
  virtual void DrawQuad();
  virtual void CreatePixelProgram() {}
  virtual void SetConstants() {}

  // Pass 0 of the layer's shader, for owners that add their own states;
  // empty before CreateResources.
  std::shared_ptr<shdPass> GetPass() const;
  void SetSource(const fxRenderTargetPtr& source) { m_source = source; }
  const fxRenderTargetPtr& GetSource() const { return m_source; }
  const std::shared_ptr<kgVertexDx>& GetQuad() const { return m_quad; }
  const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }

  // The device's pixel-program version reaches 1.1.
  static u32 MaxTextures();

 protected:
  // The pre-transformed position of the four corners, z 0 and rhw 1.
  void WritePositions(f32 x, f32 y, f32 width, f32 height);
  // The corners' texture coordinates in set `set`, shifted by half a texel
  // of a width x height image and then by (du, dv).
  void WriteHalfTexelCoords(u32 set, u32 width, u32 height, f32 du, f32 dv);
  // A buffer of the layer's quad for the declaration (unlocked).
  void MakeQuad(const kgVBDeclaration& declaration);

  fxRenderTargetPtr m_source;
  std::shared_ptr<kgVertexDx> m_quad;
  kgVBDeclaration m_declaration;
  std::shared_ptr<shdShader> m_shader;
};

// Four diagonal taps of its input averaged; built only with pixel programs.
class fxBlurLayer : public fxLayer {
 public:
  void CreateResources() override;
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override;

  void SetInput(const fxRenderTargetPtr& input) { m_input = input; }
  void SetSpread(f32 spread) { m_spread = spread; }

 protected:
  // The four-coordinate layout, its quad and the shader with the program.
  void CreateFourTapResources(const char* programName, const char* programText);
  void BindInput() const;
  u32 InputWidth() const;
  u32 InputHeight() const;

  fxRenderTargetPtr m_input;
  f32 m_spread = 1.f;
};

class fxLuminanceBlurLayer : public fxBlurLayer {
 public:
  void CreateResources() override;
  void Prepare() override;
  void CreatePixelProgram() override;
  void SetConstants() override;

  void SetBrightness(f32 brightness) { m_brightness = brightness; }

 private:
  f32 m_brightness = 1.f;
};

class fxStreaksLayer : public fxBlurLayer {
 public:
  void CreateResources() override;
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override;
  void CreatePixelProgram() override;
  void SetConstants() override;

  void SetDirection(f32 x, f32 y) {
    m_directionX = x;
    m_directionY = y;
  }
  void SetWeights(f32 w0, f32 w1, f32 w2, f32 w3) {
    m_weights[0] = w0;
    m_weights[1] = w1;
    m_weights[2] = w2;
    m_weights[3] = w3;
  }
  // The weights divided by their sum.
  void GetNormalisedWeights(f32 out[4]) const;

 private:
  f32 m_directionX = 1.f;
  f32 m_directionY = 1.f;
  f32 m_weights[4] = {30.f, 15.f, 10.f, 5.f};
};

// The grey level of the source times a colour (or its inverse).
class fxTintLayer : public fxLayer {
 public:
  // Grey-scale weights in the signed dot-product encoding, and the bias
  // colour of the fixed-function path.
  static constexpr u32 kGreyWeights = 0x00A6BF99u;
  static constexpr u32 kBias = 0x80808080u;

  void CreateResources() override;
  void CreateShader() override;
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override;
  void CreatePixelProgram() override;

  // Bytes blue, green, red, alpha.
  void SetColor(u32 argb) { m_color = argb; }
  u32 GetColor() const { return m_color; }
  void SetInverted(bool inverted) { m_inverted = inverted ? 1 : 0; }
  // c0 of the program: the colour's red, green, blue and alpha over 255.
  void GetColorConstant(f32 out[4]) const;

 private:
  u32 m_color = 0xFF404040u;
  u8 m_inverted = 0;
  std::shared_ptr<shdPixelShader> m_tint;
  std::shared_ptr<shdPixelShader> m_tintInverted;
};

// Turns a grey-scale height image into a normal map: the source is the
// target drawn into, the input the image read (a texture when set, else a
// render target).
class fxGrayscaleToNormalMap : public fxLayer {
 public:
  void CreateResources() override;
  void CreateShader() override;
  // Generates: renders into the source (cleared) over its whole surface and
  // forgets both inputs.
  void Draw() override;
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override;
  void CreatePixelProgram() override;

  void SetInput(const fxRenderTargetPtr& input) { m_targetInput = input; }
  void SetTextureInput(const std::shared_ptr<kgTextureDx>& texture) { m_textureInput = texture; }
  bool HasInputs() const { return m_targetInput || m_textureInput; }

 private:
  std::shared_ptr<kgTextureDx> m_textureInput;
  fxRenderTargetPtr m_targetInput;
};
