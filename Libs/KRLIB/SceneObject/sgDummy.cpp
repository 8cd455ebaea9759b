/*
 * Draws dummy nodes as a box with three axes and hooks them into the priority, render and stats
 * actions. RenderCallback gets the draw context as an integer and hands it to DrawAxes, which
 * draws only in the opaque phase and when the context carries a switched-on axes source.
 */
#include "SceneObject/sgDummy.h"

#include "Game/Profiler/proProfiler.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgStatsDisplay.h"

namespace {

// Scales a matrix row to the given length, so the node's own scale does not stretch the axis: row
// (0, 3, 4) with length 10 gives (0, 6, 8). A zero row gives a zero vector instead of a division
// by zero.
kmPnt3<float> Axis(const kmMatrix4& m, u32 row, f32 length) {
  kmPnt3<float> a(m[row * 4], m[row * 4 + 1], m[row * 4 + 2]);
  const f32 l = a.Length();
  return l > 0.f ? kmPnt3<float>(a.x / l * length, a.y / l * length, a.z / l * length) : kmPnt3<float>();
}

}  // namespace

void sgDummy::DrawAxes(const sgDrawContext& context) {
  if (context.m_phase != sgPHASE_OPAQUE) return;
  const auto* source = dynamic_cast<const sgDummyAxesSource*>(context.GetSource(sgDummyAxesSource::kType));
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!source || !source->m_on || !draw) return;
  const f32 s = source->m_size;
  const kmMatrix4& world = GetWorldMatrix();
  draw->DrawMeshBox(world, kmPnt3<float>(-s, -s, -s), kmPnt3<float>(s, s, s), kBoxColour);
  kmPnt3<float> origin;
  world.GetTranslation(&origin);
  const u32 colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (u32 i = 0; i < 3; ++i) {
    // Twice the half-size makes the axes stick out: at size 5 an unscaled box ends at 5 and the
    // axis at 10.
    const kmPnt3<float> a = Axis(world, i, 2.f * s);
    draw->DrawLine(origin, kmPnt3<float>(origin.x + a.x, origin.y + a.y, origin.z + a.z), colours[i]);
  }
}

bool sgDummy::PriorityCallback(f32* out, sgNode*, const kmPnt3<float>&, sgAction*) {
  *out = 0.f;
  return true;
}

bool sgDummy::RenderCallback(sgNode* node, std::uintptr_t context, sgAction*) {
  proScope scope("sgDummy:ActionRender");
  // The cast relies on this callback being registered for sgTYPE_DUMMY alone; a zero context draws
  // nothing.
  if (context) static_cast<sgDummy*>(node)->DrawAxes(*reinterpret_cast<const sgDrawContext*>(context));
  return true;
}

bool sgDummy::DescribeStats(sgNode* node, sgStatsDisplay* display, sgAction* action) {
  sgNode::StatsCallback(node, display, action);
  if (display) display->AddEntry(node, "Dummy", "data/texture/mesh.ico", krString());
  return true;
}

void sgDummy::RegisterCallbacks(sgActionCtrl& actions) {
  if (actions.m_pPriority) actions.m_pPriority->SetCallback(sgTYPE_DUMMY, &sgDummy::PriorityCallback);
  if (actions.m_pRender) actions.m_pRender->SetCallback(sgTYPE_DUMMY, &sgDummy::RenderCallback);
  if (actions.m_pStats) actions.m_pStats->SetCallback(sgTYPE_DUMMY, &sgDummy::DescribeStats);
}
