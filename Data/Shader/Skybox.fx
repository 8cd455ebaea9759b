// The sky cube: layer 0's cube map on stage 0, looked up with the cube's own
// three-component texture coordinate. "t0" is the path of adapters with
// pixel shaders 1.1, "t1" the fixed-function path; both draw the texture as
// it is, behind everything (no depth write, no fog, both faces).

texture SkyTex;

sampler SkySampler = sampler_state {
  Texture = <SkyTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
  AddressW = Wrap;
};

technique t0 {
  pass p0 {
    ZEnable = true;
    ZWriteEnable = false;
    CullMode = None;
    FogEnable = false;
    Lighting = false;
    TexCoordIndex[0] = 0;
    ColorOp[0] = SelectArg1;
    ColorArg1[0] = Texture;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = Texture;
    ColorOp[1] = Disable;
  }
}

technique t1 {
  pass p0 {
    ZEnable = true;
    ZWriteEnable = false;
    CullMode = None;
    FogEnable = false;
    Lighting = false;
    TexCoordIndex[0] = 0;
    ColorOp[0] = SelectArg1;
    ColorArg1[0] = Texture;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = Texture;
    ColorOp[1] = Disable;
  }
}
