/*
 * Runs its process step with the device viewport set to its own rectangle, then draws itself over
 * the result. The depth range and the scene graph name come from definitions or setters, and the
 * name is looked up in the graphic control when asked for.
 */
#include "OverlayWidget/Objects/koWidgetRenderView.h"

#include "Core/krINI.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "OverlayWidget/koWidgetManager.h"

koWidgetRenderView::koWidgetRenderView() {
  SetType(koTYPE_RENDER);
  m_pViewPort = koMakeOverlay<kgViewPort>();
}

koWidgetRenderView::~koWidgetRenderView() { m_sceneGraph.Release(); }

void koWidgetRenderView::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != koTYPE_RENDER) return;
  const auto* source = static_cast<const koWidgetRenderView*>(held);
  m_depthMin = source->m_depthMin;
  m_depthMax = source->m_depthMax;
}

void koWidgetRenderView::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  // Missing depth keys reset the range to 0 and 1, whereas a missing scene graph key keeps the
  // present name.
  m_depthMin = ini.GetFloat(section, "RV_ZMIN", 0.f);
  m_depthMax = ini.GetFloat(section, "RV_ZMAX", 1.f);
  if (ini.GetString(section, "RV_SCENEGRAPH", nullptr)) m_sceneGraph = ini.GetCurrentValue();
}

void koWidgetRenderView::DoSetSize(f32 width, f32 height) {
  koWidget::DoSetSize(width, height);
  Refresh();
}

const koSceneGraphEntry* koWidgetRenderView::FindSceneGraph() const {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koGraphicCtrl* graphics = manager ? manager->GetGraphicCtrl() : nullptr;
  if (!graphics || m_sceneGraph.IsEmpty()) return nullptr;
  // The registry keeps its entries under upper-cased names.
  krString key(m_sceneGraph);
  key.ToUpper();
  return graphics->FindSceneGraph(key.GetText());
}

void koWidgetRenderView::Update() {
  dispDev* dev = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (dev && m_pViewPort) {
    // Push and pop must stay paired around Process, so that the drawing below runs with the
    // earlier viewport back in place.
    dev->PushViewport(nullptr);
    // A rectangle partly off the target keeps its on-screen part.
    const f32 x = m_x < 0.f ? 0.f : m_x, y = m_y < 0.f ? 0.f : m_y;
    // What is cut off at the left or top also comes off the size: m_x = -20 with a width of 100
    // gives x = 0 and a width of 80.
    m_pViewPort->Set(x, y, m_width - (x - m_x), m_height - (y - m_y), m_depthMin, m_depthMax);
    m_pViewPort->Apply();
    Process();
    dev->PopViewport();
  } else {
    Process();
  }
  Draw();
}
