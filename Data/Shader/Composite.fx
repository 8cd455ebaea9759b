// Composite materials: a blend of two neighbouring textures of a list. The
// shader picks DiffTex0 and DiffTex1 from its list by the blend position
// and gives Coeff, the weight of DiffTex1, in all four components.
//   t0               the blend, drawn through the device's transforms
//   tGF3ShadowMap    shadow-map pass on the hardware path: depth only
//   tR9700ShadowMap  shadow-map pass on the float-depth path: depth only

float4x4 WorldViewProj;
float4x4 World;
float4 EyePos;
float R9700ShadowMapBias;
float4 Coeff = {0, 0, 0, 0};
float4 Ambient;
float4 SelfIllum;
float4 LightPosObjSpace;
float4 LightColor;

texture DiffTex0;
texture DiffTex1;

technique t0 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    Lighting = false;
    TextureFactor = <Coeff>;

    Texture[0] = <DiffTex0>;
    TexCoordIndex[0] = 0;
    ColorOp[0] = SelectArg1;
    ColorArg1[0] = Texture;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = Texture;

    Texture[1] = <DiffTex1>;
    TexCoordIndex[1] = 0;
    ColorOp[1] = BlendFactorAlpha;
    ColorArg1[1] = Texture;
    ColorArg2[1] = Current;
    AlphaOp[1] = BlendFactorAlpha;
    AlphaArg1[1] = Texture;
    AlphaArg2[1] = Current;

    ColorOp[2] = Disable;
    AlphaOp[2] = Disable;
  }
}

technique tGF3ShadowMap {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    Lighting = false;
    ColorWriteEnable = 0;
    ZWriteEnable = true;
  }
}

technique tR9700ShadowMap {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    Lighting = false;
    ColorWriteEnable = 0;
    ZWriteEnable = true;
  }
}
