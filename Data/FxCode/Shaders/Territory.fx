// The territories' colours over the terrain, 60 units above it, with the
// "inside" texture repeated every 3200 units.
//
// "t0": TerritoryVS reads c0-c3 (world x view x projection, transposed),
// c20 (texture scale 1/3200) and c30 (the lift); the vertex colour is the
// territory's.
// "t1": texture modulated by the vertex colour, placed by texture transform
// 0 from the camera-space position.

texture InsideTex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 TerritoryVS();
    PixelShader = compile ps_1_1 TerritoryPS();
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
    ColorVertex = true;
    DiffuseMaterialSource = Color1;
    ColorOp[0] = Modulate;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Current;
    AlphaOp[0] = Modulate;
    AlphaArg1[0] = Texture;
    AlphaArg2[0] = Current;
    TextureTransformFlags[0] = Count2;
    TexCoordIndex[0] = 131072;
  }
}
