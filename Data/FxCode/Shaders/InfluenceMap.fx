// An influence image laid over the whole terrain, 20 units above it.
//
// "t0": InfluenceVS reads c0-c3 (world x view x projection, transposed),
// c4-c7 (world, transposed), c20 (1 / map width, 1 / map height) and c30
// (the lift); InfluencePS reads p0 (0.5 in every component).
// "t1": the image's texel as it is, placed by texture transform 0 from the
// camera-space position.

texture OverlayTex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 InfluenceVS();
    PixelShader = compile ps_1_1 InfluencePS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    ZEnable = true;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
    Lighting = false;
    ColorVertex = false;
    ColorOp[0] = SelectArg1;
    ColorArg1[0] = Texture;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = Texture;
    TextureTransformFlags[0] = Count2;
    TexCoordIndex[0] = 131072;
  }
}
