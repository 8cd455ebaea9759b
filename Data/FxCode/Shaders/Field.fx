// Fields: two crop textures blended by the field's strength (the vertex
// colour), laid every 3200 world units and lit by the weather's sun; the
// edge fades through the vertex colour's alpha.
//
// "t0": FieldVS reads c0-c3 (world x view x projection, transposed), c20
// (texture scale), c22 (light direction), c23 (camera position), c24 (fog
// terms), c25 and c30 (the lift); FieldPS reads p0 (ambient), p1 (diffuse)
// and p2. Stages: the four field textures in order.
// "t1": stage 0 the second texture, stage 1 the first blended in by the
// vertex alpha, stage 2 lit by the vertex colour; texture transforms 0-2
// place all three from the camera-space position.

texture Field0Tex;
texture Field1Tex;
texture FieldNormalTex;
texture Field3Tex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 FieldVS();
    PixelShader = compile ps_1_1 FieldPS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    ZEnable = true;
    ZWriteEnable = false;
    AlphaTestEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
    FogEnable = false;
    Lighting = true;
  }
}
