/*
 * Drives texture stages from animation controllers. Bind resolves a controller's texture name to
 * stages once and keeps the pairs; Update then evaluates the controllers and copies their values
 * into those stages without searching again. A stage's UV and frame controllers share one binding,
 * and a later track of the same sort replaces the earlier one.
 */
#include "SceneObject/shdShaderMotion.h"

#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shader/shdStage.h"
#include "Motion/motUVXForm.h"

namespace {

// The texture a UV-transform or frame controller animates.
const krString* TargetOf(const motController& track) {
  if (track.GetKind() == motKIND_UV_TRANSFORM) return &static_cast<const motUVXForm&>(track).GetTextureName();
  if (track.GetKind() == motKIND_MOVIE) return &static_cast<const motMovieController&>(track).GetTextureName();
  return nullptr;
}

}  // namespace

// Files whatever is not a UV transform as a frame track, so it relies on Bind having dropped other
// kinds through TargetOf; Update casts each pointer by its slot without checking the kind again.
void shdShaderMotion::Store(Binding& binding, const motControllerPtr& track) {
  if (track->GetKind() == motKIND_UV_TRANSFORM)
    binding.uvTrack = track;
  else
    binding.frameTrack = track;
}

void shdShaderMotion::Bind(const shdShader& shader, const motControllerPtr& track) {
  const krString* target = track ? TargetOf(*track) : nullptr;
  if (!target) return;
  bool matched = false;
  for (Binding& binding : m_bindings) {
    if (!binding.stage || krString::StrICmp(binding.stage->GetName().GetText(), target->GetText()) != 0) continue;
    Store(binding, track);
    matched = true;
  }
  if (matched) return;
  for (u32 p = 0; p < shader.GetPassCount(); ++p) {
    const std::shared_ptr<shdPass>& pass = shader.GetPass(p);
    if (!pass) continue;
    for (const std::shared_ptr<shdStage>& stage : pass->GetStages()) {
      if (!stage || krString::StrICmp(stage->GetName().GetText(), target->GetText()) != 0) continue;
      // Only stages that passed the null test get a binding, which is why Update uses
      // binding.stage unchecked.
      Binding& binding = m_bindings.emplace_back();
      binding.stage = stage;
      Store(binding, track);
    }
  }
}

void shdShaderMotion::Update() {
  for (Binding& binding : m_bindings) {
    if (binding.uvTrack) {
      binding.uvTrack->Update(true);
      const auto& uv = static_cast<const motUVXForm&>(*binding.uvTrack);
      // The record's first field is its enabled word; the coordinate set
      // the stage reads is the stage's own, which the animation leaves.
      shdUVXForm& x = binding.stage->m_uvXForm;
      x.m_value = 1;
      x.m_uOffset = uv.GetUOffset();
      x.m_vOffset = uv.GetVOffset();
      x.m_uScale = uv.GetUScale();
      x.m_vScale = uv.GetVScale();
      x.m_rotation = uv.GetRotation();
    }
    if (binding.frameTrack) {
      binding.frameTrack->Update(true);
      const i32 frame = static_cast<const motMovieController&>(*binding.frameTrack).GetFrameIndex();
      // A negative index selects frame 0; the cast alone would turn -1 into 4294967295.
      binding.stage->SelectFrame(frame > 0 ? static_cast<u32>(frame) : 0u);
    }
  }
}
