// The water sheet. "t0" is the shader water's one pass: WaterVS hands the
// bump map's coordinates, the view vector and the bump scale on; WaterPS
// reads the bump map on stage 0, mirrors the view on its normal into the
// environment cube on stage 1 and mixes the colour of pixel-shader constant
// 0 with the mirrored sky, more of the sky the flatter the view. "t1" is the
// reduced water's two passes, whose stage states the water effect sets
// itself: texture 1 or 2 on stage 0 scrolled by its offset, the depth alpha
// texture on stage 1, both mapped from the position.

float4x4 WorldViewProj;
float4x4 World;
float4 EyePos;
float BumpScale = 4;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 WaterVS();
    PixelShader = compile ps_1_1 WaterPS();
  }
}

technique t1 {
  pass p0 {
  }
  pass p1 {
  }
}
