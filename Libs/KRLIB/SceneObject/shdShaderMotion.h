// Texture animation of a drawable mesh: each binding ties a texture stage of
// one of the mesh's shaders to a UV-transform controller (kind 5) and a
// texture-frame controller (kind 7) that name the stage.
#pragma once

#include <memory>
#include <vector>

#include "Motion/motController.h"

class shdShader;
class shdStage;

class shdShaderMotion {
 public:
  struct Binding {
    std::shared_ptr<shdStage> stage;
    motControllerPtr frameTrack;
    motControllerPtr uvTrack;
  };

  shdShaderMotion() = default;
  virtual ~shdShaderMotion() = default;
  shdShaderMotion(const shdShaderMotion&) = delete;
  shdShaderMotion& operator=(const shdShaderMotion&) = delete;

  // Kinds 5 and 7 only. The track goes to every binding whose stage has the
  // track's texture name (any case); when none has, every stage of the
  // shader with that name gets a new binding.
  void Bind(const shdShader& shader, const motControllerPtr& track);
  // Evaluates each bound track and writes it into its stage: the UV
  // transform's offsets, scales and rotation, the stage's frame.
  void Update();
  void Clear() { m_bindings.clear(); }

  const std::vector<Binding>& GetBindings() const { return m_bindings; }

 private:
  static void Store(Binding& binding, const motControllerPtr& track);

  std::vector<Binding> m_bindings;
};
