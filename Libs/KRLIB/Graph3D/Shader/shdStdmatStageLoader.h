// The material-to-stage builder: the shader bank's fallback for ".stdmat"
// materials that no registered loader takes. It turns a standard material
// into a standard shader of fixed-function stages: a base pass combining
// the diffuse texture, opacity, lighting and self-illumination, and for
// reflective materials an additive second pass of specular x reflection,
// bump-perturbed by a pixel program where the device has pixel shader 1.1.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Graph3D/Shader/shdLoader.h"

class shdStdmat;

// One texture a stage loads: the stage's pass and position, the stage
// loader's name ("LoadTexture", "LoadFrames", "LoadFramesColorAlpha",
// "LoadFramesAlpha", "LoadBumpTexture", "LoadLuminanceTexture",
// "LoadCubeTexture") and its name arguments in order.
struct shdStageTextureRequest {
  u32 pass = 0;
  u32 stage = 0;
  const char* loader = "";
  std::vector<krString> names;
};

class shdStdmatStageLoader : public shdLoader {
 public:
  explicit shdStdmatStageLoader(dispDev* device) : shdLoader(device) {}

  // Reads the material file (a file that does not open gives the default
  // material) and builds from it.
  std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext* context) override;
  bool IsAdditional(const char*) override { return false; }

  // The shader of the material; with a context, the shader also takes the
  // batch's geometry (dynamic when the batch has modifiers).
  std::shared_ptr<shdShader> Build(const shdStdmat& material, const shdLoadContext* context);

  const std::vector<shdStageTextureRequest>& GetTextureRequests() const { return m_requests; }

 private:
  // Records the request on the current pass's stage and runs it through the
  // stage's loader of that name. For
  // "LoadFramesColorAlpha", colourFrames names after the folder are the
  // colour frames, the rest the alpha frames.
  void Request(u32 stage, const char* loader, std::vector<krString> names, size_t colourFrames = 0);

  std::vector<shdStageTextureRequest> m_requests;
};

// "@ r g b a" of the colour's components quantised to bytes.
krString shdConstantColorName(const D3DCOLORVALUE& color);
