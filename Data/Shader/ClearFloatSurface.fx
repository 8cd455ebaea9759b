// Fills the viewport of the current render target with ClearColor. The
// engine draws a pre-transformed quad over the viewport with this effect;
// the colour reaches the target through the texture factor, so depth and
// stencil are left alone and the quad is never culled.

float4 ClearColor = {1, 1, 1, 1};

technique ClearFloatSurface {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    Lighting = false;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FogEnable = false;
    TextureFactor = <ClearColor>;
    ColorOp[0] = SelectArg1;
    ColorArg1[0] = TFactor;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = TFactor;
    ColorOp[1] = Disable;
    AlphaOp[1] = Disable;
  }
}
