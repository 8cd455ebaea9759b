// The water sheet. "t0" is the shader water's one pass (bump map on stage
// 0, the environment cube on stages 1 to 3, the colour in pixel-shader
// constant 0); "t1" the reduced water's two passes, whose stage states the
// water effect sets itself: texture 1 or 2 on stage 0 scrolled by its
// offset, the depth alpha texture on stage 1, both mapped from the
// position.

float4x4 WorldViewProj;
float4x4 World;
float4 EyePos;
float BumpScale = 4;

technique t0 {
  pass p0 {
  }
}

technique t1 {
  pass p0 {
  }
  pass p1 {
  }
}
