// The territory borders: ribbons lying on the terrain in the territory's
// colour, their texture scrolled along the border.
//
// "t0": BorderTerritoryVS reads c0-c3 (world x view x projection,
// transposed) and c4.x (the scroll "DecalU"); BorderTerritoryPS multiplies
// the texture "Tex" by the vertex colour.
// "t1": the fixed-function path; the border effect sets stage 0 itself
// (texture times diffuse colour, no lighting).

float4x4 WorldViewProj;
float DecalU = 0;
texture Tex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 BorderTerritoryVS();
    PixelShader = compile ps_1_1 BorderTerritoryPS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
  }
}
