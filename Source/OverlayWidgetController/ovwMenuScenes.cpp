/*
 * Creates the scene views behind the main, mission selection and victory screens and releases them
 * again. Each Load method makes its view once, guarded by a flag, while the texture quality is
 * raised. The views share one list and are released together, so unloading one screen can also
 * drop another's view.
 */
#include "OverlayWidgetController/ovwMenuScenes.h"

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidgetController/ovwSceneGraphView.h"

namespace {

constexpr i32 kHighestTextureQuality = 0;

// The views load their textures at the highest quality, whatever the
// player chose; the player's quality is back when the scope ends.
class HighestTextureQuality {
 public:
  // The push must be matched by exactly one pop, on the same module. That is why the pointer is
  // kept and copying is forbidden; without a module both steps are skipped.
  HighestTextureQuality() : m_options(genGeneralController::GetModuleOptionGraph()) {
    if (m_options) m_options->PushTextureQuality(kHighestTextureQuality);
  }
  ~HighestTextureQuality() {
    if (m_options) m_options->PopTextureQuality();
  }
  HighestTextureQuality(const HighestTextureQuality&) = delete;
  HighestTextureQuality& operator=(const HighestTextureQuality&) = delete;

 private:
  genModuleOptionGraph* m_options;
};

}  // namespace

ovwMenuScenes::ovwMenuScenes() {
  // Without an INI or the key the scenes are off. Only the main screen's load asks this flag.
  m_bScenesEnabled = wdGlobalIni && wdGlobalIni->GetInt("SCENE", "use", 0) != 0 ? 1 : 0;
}

ovwMenuScenes::~ovwMenuScenes() = default;

std::shared_ptr<ovwSceneGraphView> ovwMenuScenes::MakeView(const char* widgetName, bool loop) {
  auto view = std::make_shared<ovwSceneGraphView>();
  view->Attach(widgetName, loop);
  return view;
}

void ovwMenuScenes::LoadMainScreenScene() {
  if (m_bMainScreenLoaded || !m_bScenesEnabled) return;
  // The object must live until the view is made, since its destructor restores the quality.
  HighestTextureQuality quality;
  m_bMainScreenLoaded = 1;
  m_views.push_back(MakeView(kMainScreenWidget, true));
}

void ovwMenuScenes::LoadMissionSelectionScene() {
  if (m_bMissionSelectionLoaded) return;
  m_bMissionSelectionLoaded = 1;
  HighestTextureQuality quality;
  std::shared_ptr<ovwSceneGraphView> view = MakeView(kMissionSelectionWidget, true);
  view->SetAmbient(0);
  m_views.push_back(std::move(view));
}

void ovwMenuScenes::LoadVictoryScene(const char* sceneName, koWidget* renderWidget) {
  if (m_bVictoryLoaded) return;
  m_bVictoryLoaded = 1;
  // static_cast checks nothing, so the type is tested first. Without a render widget the view is
  // still made.
  if (renderWidget && renderWidget->GetType() == koTYPE_RENDER)
    static_cast<koWidgetRenderView*>(renderWidget)->SetSceneGraphName(krString(sceneName ? sceneName : ""));
  else
    KR_LOG(krLOG_WARNING, "[ovwMenuScenes] no render widget for the scene %s", sceneName ? sceneName : "");
  HighestTextureQuality quality;
  // Unlike the other two, this view is attached with loop off.
  std::shared_ptr<ovwSceneGraphView> view = MakeView(kVictoryWidget, false);
  view->SetAmbient(0);
  view->RewindAnimation();
  m_views.push_back(std::move(view));
}

// Every view is released together, so every flag goes with it: a screen
// whose scene another screen's unload released can load it again.
bool ovwMenuScenes::ReleaseViews() {
  // With no views the flags stay as they are.
  if (m_views.empty()) return false;
  m_views.clear();
  // The views must be gone first, so that what they held can count as unused.
  if (g_pEngine) g_pEngine->ReleaseUnusedResources();
  m_bMainScreenLoaded = 0;
  m_bMissionSelectionLoaded = 0;
  m_bVictoryLoaded = 0;
  return true;
}

void ovwMenuScenes::UnloadMainScreenScene() {
  // The test keeps this call from dropping other screens' views when the main scene is not loaded.
  if (m_bMainScreenLoaded) ReleaseViews();
}

void ovwMenuScenes::UnloadMissionSelectionScene() { ReleaseViews(); }

void ovwMenuScenes::UnloadVictoryScene() { ReleaseViews(); }
