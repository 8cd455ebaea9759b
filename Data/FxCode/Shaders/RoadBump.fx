// Roads, squares and building yards: a diffuse texture laid in world space,
// bumped by a normal map and lit by the weather's sun, with the simulation
// map's colours laid over it in a second pass.
//
// "t0": RoadBumpVS reads c0-c3 (world x view x projection, transposed),
// c4-c7 (world, transposed), c10, c20 (texture scales), c21 (light
// direction), c24, c25 (camera position), c30 (the lift) and c31 (1 with
// the map overlay on); RoadBumpPS reads p0 (ambient), p1 (diffuse), p2
// (specular), p3. Stages: diffuse, normal map, third texture.
// "t1": pass 0 lights the diffuse texture (placed by texture transform 0
// from the camera-space position) with the vertex normal; pass 1 lays the
// overlay colour of stream 1 at the strength of the texture factor.

texture DiffuseTex;
texture NormalTex;
texture DetailTex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 RoadBumpVS();
    PixelShader = compile ps_1_1 RoadBumpPS();
  }
  pass p1 {
    VertexShader = compile vs_1_1 RoadOverlayVS();
    PixelShader = compile ps_1_1 RoadOverlayPS();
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
    Lighting = true;
  }
  pass p1 {
    VertexShader = NULL;
    PixelShader = NULL;
    ZEnable = true;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
    Lighting = false;
  }
}
