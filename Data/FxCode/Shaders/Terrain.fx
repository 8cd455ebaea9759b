// The terrain's soil layers. Each layer is drawn over the visible patches
// with its weights in the vertex colours (stream 1).
//
// "t0" (pixel shaders 1.1 or better): TerrainVS reads c0-c3 (world x view x
// projection, transposed), c20 (texture scale 1/3200), c21 (cloud offset u,
// v and scale), c22 (light direction), c23 (eye), c24 (fog: far / range,
// 1 / range, 0.5), c25 (1, 0, 0, 0); TerrainPS reads p0 (half the light's
// colour), p1 (half the ambient), p2 (1 - cloud alpha), p3, p4 and p5 (fog
// border colour). Colour red is the layer's coverage, alpha the blend of
// its two textures, green the fade at the map's border.
//
// "t1" (fixed function): the vertex colour's alpha is the weight of the
// texture bound to stage 0; positions in camera space, taken back to world
// units through texture transform 0 (1/3200 a repeat), give the texture
// coordinates; stage 1 lays the cloud texture (transform 1) over the lit
// colour.

texture Texture0;
texture Texture1;
texture BumpTex;
texture CloudTex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 TerrainVS();
    PixelShader = compile ps_1_1 TerrainPS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    ZEnable = true;
    ZWriteEnable = true;
    AlphaTestEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = CCW;
    FogEnable = false;
    Lighting = true;
    ColorVertex = true;
    DiffuseMaterialSource = Color1;
    SpecularMaterialSource = Color2;
    AmbientMaterialSource = Material;
    EmissiveMaterialSource = Material;
    SpecularEnable = false;
    Ambient = 0x00969696;

    ColorOp[0] = Modulate;
    ColorArg1[0] = Texture;
    ColorArg2[0] = Current;
    AlphaOp[0] = SelectArg1;
    AlphaArg1[0] = Current;
    TextureTransformFlags[0] = Count2;
    TexCoordIndex[0] = 131072;  // camera-space position

    ColorOp[1] = Modulate;
    ColorArg1[1] = Texture;
    ColorArg2[1] = Current;
    AlphaOp[1] = SelectArg1;
    AlphaArg1[1] = Current;
    TextureTransformFlags[1] = Count2;
    TexCoordIndex[1] = 131072;
  }
}
