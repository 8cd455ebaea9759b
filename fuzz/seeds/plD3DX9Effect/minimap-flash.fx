// Flashing highlights on the minimap: the flash texture modulated by the
// vertex colour, blended over the map.

texture FlashTex;

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
    Lighting = false;
  }
}
