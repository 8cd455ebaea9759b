// The water's height sum: a screen-space layer that adds two samplings of
// the grey-scale waves, each through its own texture matrix, so that two
// copies of one wave image drift across each other.
#pragma once

#include "Graph3D/Fx/fxLayer.h"
#include "Math/kmMatrix4.h"

class fxWaterHeightSum : public fxLayer {
 public:
  static constexpr const char* kProgramName = "fxWaterHeightSum";
  static constexpr const char* kProgram = "ps.1.1\ntex t0\ntex t1\nadd r0,t0,t1\n";
  static constexpr u32 kSources = 2;

  fxWaterHeightSum() = default;
  ~fxWaterHeightSum() override;

  // The layout (pre-transformed position, two coordinate pairs), the quad,
  // the pass and the program.
  void CreateResources() override { CreateDeclaration(); }
  void CreateDeclaration();
  void CreateShader() override { SetupPass(); }
  void SetupPass();
  void FillQuad(f32 x, f32 y, f32 width, f32 height) override;
  void Prepare() override { BindInputs(); }
  void BindInputs();
  void LoadPixelShader();
  // target = source 0 sampled through matrix 0 + source 1 through matrix 1.
  void RenderSum(const fxRenderTargetPtr& target, const fxRenderTargetPtr& source0, const kmMatrix4& matrix0,
                 const fxRenderTargetPtr& source1, const kmMatrix4& matrix1);

  // The coordinates of the four corners for a source of width x height
  // texels seen through the matrix, in fan order.
  static void CornerCoordinates(u32 width, u32 height, const kmMatrix4& matrix, f32 out[4][2]);

 private:
  fxRenderTargetPtr m_sources[kSources];
  kmMatrix4 m_matrices[kSources];
};
