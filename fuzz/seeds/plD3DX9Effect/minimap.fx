// The minimap image: the soil minimap (the base) on stage 0, the terrain's
// overlay (the extra texture, else the base again) on stage 1 laid over it
// by its alpha, and the entity minimap (the layer) on stage 2.
// "t0": MinimapPS combines the three stages.
// "t1": pass 0 the base with the extra texture blended in by its alpha;
// pass 1 the layer, blended.

texture SoilTex;
texture EntityTex;
texture OverlayTex;

technique t0 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = compile ps_1_1 MinimapPS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
  }
  pass p1 {
    VertexShader = NULL;
    PixelShader = NULL;
  }
}
