/*
 * Brings up the widget interface and the modules built on it, then drives them through each frame,
 * through situation loads and through mouse events. Igniting reads the definitions first, because
 * the modules and the cached widget pointers depend on the widgets these create; killing takes
 * things down in an order of its own. Mouse events arrive through static hooks that find the
 * controller by its process instance and record clicks on names the scripts listen to, for later
 * polling. The lists of modal, script-shown and cached widgets hold plain pointers, so they must
 * be emptied when the widgets go.
 */
#include "OverlayWidgetController/ovwOverlayWidgetController.h"

#include <strings.h>

#include <algorithm>
#include <string>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScript.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwMinimapModule.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "OverlayWidgetController/ovwOrderModule.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"

namespace {

constexpr i32 kPlayingState = 18;
constexpr const char* kTutorialReturn = "BOXTUTORIAL_RETURN";

// Ignores case. Two nulls match, but a null never matches a string, not even an empty one; with
// NameOf this keeps unnamed widgets apart from named ones.
bool SameName(const char* a, const char* b) {
  if (!a || !b) return !a && !b;
  return strcasecmp(a, b) == 0;
}

// A missing widget and a widget with an empty name both give null.
const char* NameOf(const koWidget* widget) {
  return widget && !widget->GetName().IsEmpty() ? widget->GetName().GetText() : nullptr;
}

// The widget's name as the script module's listeners know it.
void TellScripts(const koWidget* widget) {
  genModuleScript* scripts = genGeneralController::GetModuleScript();
  if (scripts && widget) scripts->OnWidgetClicked(widget->GetName());
}

const krWString& Text(const ovwOverlayWidgetManager& widgets, const char* key) {
  // Static because the function returns a reference: the fallback has to outlive the call when
  // there is no localisation.
  static const krWString empty;
  const lcTextManager* texts = widgets.GetLocalisation();
  return texts ? texts->GetText(key) : empty;
}

void AppendNarrow(krWString& out, const char* text) {
  // The step through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not a negative value widened.
  for (const char* p = text; *p; ++p) out.AppendChar(static_cast<krWChar>(static_cast<unsigned char>(*p)));
}

}  // namespace

// The window may ask for a cursor from here on, before m_vIgnite has made the order module;
// OnSetCursor then answers false.
ovwOverlayWidgetController::ovwOverlayWidgetController() : krProcessInstance(this) {
  fwkFrameWnd::SetCursorSource(this);
}

ovwOverlayWidgetController::~ovwOverlayWidgetController() {
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(nullptr);
  // Cleared only if still ours, so that a source or hook set by someone else in the meantime
  // survives. The hooks below follow the same rule, and repeating the work of m_vKill covers a
  // controller destroyed without it.
  if (fwkFrameWnd::GetCursorSource() == this) fwkFrameWnd::SetCursorSource(nullptr);
  koWidgetHooks& hooks = koGetWidgetHooks();
  if (hooks.mouseUp == OnAnyWidgetMouseUp) hooks.mouseUp = nullptr;
  if (hooks.mouseDown == OnAnyWidgetMouseDown) hooks.mouseDown = nullptr;
}

void ovwOverlayWidgetController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // The level package only borrows the address of this member, so m_vKill and the destructor both
  // withdraw it.
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(&m_textManager);
  m_widgetManager.Init(kInterfaceFolder);
  const f32 width = static_cast<f32>(g_DisplaySettings.m_current.m_width);
  const f32 height = static_cast<f32>(g_DisplaySettings.m_current.m_height);
  koWidget* mainFrame = m_widgetManager.FindWidget("MAINFRAME", nullptr);
  // The main frame takes the current display size; with a zero width or height it keeps the size
  // from its definition.
  if (mainFrame && width > 0.f && height > 0.f) mainFrame->SetSize(width, height);
  // Must follow Init: it creates a viewport only if the definitions brought none.
  MakeViewport();
  m_pConsole = std::make_unique<ovwModuleConsole>(this);
  m_pConsole->m_vIgnite("");
  m_pOrders = std::make_unique<ovwOrderModule>(this);
  m_pOrders->m_vIgnite("");
  m_pMinimap = std::make_unique<ovwMinimapModule>(this);
  m_pMinimap->m_vIgnite("");
  m_pLightmessages = std::make_unique<ovwLightmessageModule>(this);
  m_pLightmessages->m_vIgnite("");
  m_pYesNo = std::make_unique<ovwYesNoBoxModule>(this);
  m_pYesNo->m_vIgnite("");
  m_pSecondViewport = std::make_unique<ovw2ndViewportModule>(this);
  m_pSecondViewport->m_vIgnite("");
  m_pMenuScenes = std::make_unique<ovwMenuScenes>();
  koWidgetHooks& hooks = koGetWidgetHooks();
  hooks.mouseUp = OnAnyWidgetMouseUp;
  hooks.mouseDown = OnAnyWidgetMouseDown;
  m_pPauseBox = m_widgetManager.FindWidget("BOX_PAUSE", nullptr);
  m_pSaveScreen = m_widgetManager.FindWidget("SAUVEGARDE_ECRAN_BLACK", nullptr);
  // Without running definitions these widgets are expected to be absent, so nothing is logged
  // then.
  if (m_widgetManager.IsRunning()) {
    for (const char* needed : {"MAINFRAME", "BOX_PAUSE", "SAUVEGARDE_ECRAN_BLACK"})
      if (!m_widgetManager.FindWidget(needed, nullptr))
        KR_LOG(wdLOG_EDITOR_ERROR, "[ovwOverlayWidgetController] the interface defines no \"%s\"", needed);
  }
}

// The second viewport's camera exists once the camera module has ignited.
bool ovwOverlayWidgetController::m_bPostIgnite() {
  if (m_pSecondViewport) m_pSecondViewport->PostIgnite();
  return true;
}

void ovwOverlayWidgetController::m_vReset() {
  if (m_pSecondViewport) m_pSecondViewport->m_vReset();
}

// The 3D view is a widget: the definitions place it under the main frame;
// without them it is made under the root, the size of the screen.
void ovwOverlayWidgetController::MakeViewport() {
  koWidget* root = m_widgetManager.GetRootWidget();
  // A "VIEWPORT" that already exists is left untouched, and without a root there is nothing to
  // attach one to.
  if (!root || m_widgetManager.FindWidget("VIEWPORT", nullptr)) return;
  koWidget* parent = m_widgetManager.FindWidget("MAINFRAME", nullptr);
  koWidget* viewport = m_widgetManager.GetWidget(m_widgetManager.CreateWidget(parent ? parent : root));
  if (!viewport) return;
  viewport->SetName(krString("VIEWPORT"));
  viewport->SetPosition(0.f, 0.f, false);
  viewport->Show(true);
}

void ovwOverlayWidgetController::m_vKill() {
  // Each module gets its m_vKill while the object is still whole, then is destroyed; one that was
  // never made is skipped, so a kill without an ignite is harmless here.
  const auto kill = [](auto& module) {
    if (!module) return;
    module->m_vKill();
    module.reset();
  };
  // The scene views, the minimap and the second viewport unhook themselves
  // from their widgets: they go before the widgets do.
  m_pMenuScenes.reset();
  kill(m_pMinimap);
  kill(m_pSecondViewport);
  m_widgetManager.m_bGlobalReset();
  kill(m_pConsole);
  kill(m_pOrders);
  kill(m_pLightmessages);
  kill(m_pYesNo);
  koWidgetHooks& hooks = koGetWidgetHooks();
  if (hooks.mouseUp == OnAnyWidgetMouseUp) hooks.mouseUp = nullptr;
  if (hooks.mouseDown == OnAnyWidgetMouseDown) hooks.mouseDown = nullptr;
  // These pointers were looked up among the widgets reset above; UpdatePauseBox and
  // FindModalWidgetUnderMouse would otherwise go on using them and the list entries.
  m_pPauseBox = nullptr;
  m_pSaveScreen = nullptr;
  m_modalWidgets.clear();
  m_scriptShownWidgets.clear();
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(nullptr);
  wdControllerBase::m_vKill();
}

// ---- each frame -----------------------------------------------------------------------

void ovwOverlayWidgetController::m_vProcess() {
  // When the definitions are not running, m_vPrepareRender does this step itself just before
  // drawing.
  if (m_widgetManager.IsRunning()) m_widgetManager.Process();
  if (m_pConsole) m_pConsole->m_vProcess();
  if (m_pOrders) m_pOrders->m_vProcess();
  if (m_pMinimap) m_pMinimap->m_vProcess();
  if (m_pLightmessages) m_pLightmessages->m_vProcess();
  if (m_pYesNo) m_pYesNo->m_vProcess();
  if (m_pSecondViewport) m_pSecondViewport->m_vProcess();
  // Comes last so that it sees the question box as the yes/no module left it this frame.
  UpdatePauseBox();
}

// The box shows while the game clock is paused, unless the save screen or the yes/no question is
// visible, since each of those takes its place. A missing clock counts as not paused, and a
// missing save screen or question hides nothing.
void ovwOverlayWidgetController::UpdatePauseBox() {
  if (!m_pPauseBox) return;
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const koWidget* question = m_pYesNo ? m_pYesNo->GetBack() : nullptr;
  const bool shown = clock && clock->GetSpeed() == genModuleChrono::kPause &&
                     !(m_pSaveScreen && m_pSaveScreen->IsVisible()) && !(question && question->IsVisible());
  // Show is called only on a change, not every frame.
  if (m_pPauseBox->IsVisible() != shown) m_pPauseBox->Show(shown);
}

void ovwOverlayWidgetController::m_vPrepareRender() {
  // The editor's frame opens the engine's frame around every controller's
  // drawing; a redraw outside it (the loading screen) gets one of its own.
  const bool ownFrame = g_pEngine && !g_pEngine->IsFrameInProgress();
  // ownFrame is true only with an engine present, so neither this call nor EndFrame at the end
  // needs another null test.
  if (ownFrame) g_pEngine->BeginFrame();
  // The interface holds the 3D view: it is drawn whenever the root exists,
  // even without the game's definitions.
  if (m_widgetManager.GetRootWidget()) {
    // Stands in for the Process call that m_vProcess skips in this case, so that the root and the
    // viewport are still updated before they are drawn.
    if (!m_widgetManager.IsRunning()) m_widgetManager.Process();
    m_widgetManager.Render();
  }
  if (m_pConsole) m_pConsole->m_vPrepareRender();
  if (m_pOrders) m_pOrders->m_vPrepareRender();
  if (m_pMinimap) m_pMinimap->m_vPrepareRender();
  if (m_pLightmessages) m_pLightmessages->m_vPrepareRender();
  if (m_pYesNo) m_pYesNo->m_vPrepareRender();
  if (g_pEngine) {
    // Read after the interface and the modules have drawn but before the second view, whose
    // drawing is thus left out of the figures. Without an engine the previous figures stay.
    m_triangleCount = static_cast<u32>(g_pEngine->GetPrimitiveCount());
    m_primitiveCount = static_cast<u32>(g_pEngine->GetDrawCallCount());
  }
  if (genModuleProfiler* profiler = genGeneralController::GetModuleProfiler()) {
    profiler->Triangles = static_cast<i32>(m_triangleCount);
    profiler->Primitives = static_cast<i32>(m_primitiveCount);
  }
  // The world again, into the second view's rectangle.
  if (m_pSecondViewport) m_pSecondViewport->Draw();
  if (ownFrame) g_pEngine->EndFrame();
}

// ---- situations -----------------------------------------------------------------------

bool ovwOverlayWidgetController::m_bLoadSituation(krFileZipDir* archive) {
  // Modal widgets are only forgotten, while script-shown ones are also hidden. Both happen before
  // the load, so widgets registered during it are kept.
  m_modalWidgets.clear();
  HideScriptShownWidgets();
  const bool result = wdControllerBase::m_bLoadSituation(archive);
  if (m_pLightmessages) m_pLightmessages->m_vReset();
  // A name listened to in the previous game is no click of this one.
  m_listenedNames.clear();
  // Cleared together with the names: entry i of one list belongs to entry i of the other.
  m_clickedFlags.clear();
  return result;
}

bool ovwOverlayWidgetController::m_bSaveSituation(krFileZipDir* archive) {
  wdControllerBase::m_bSaveSituation(archive);
  const wdSaveReport& report = GetSaveReport();
  // Success is judged by the report's two failure counts, not by the base call's result; a single
  // failure of either kind makes it false.
  return report.m_serializerFailures == 0 && report.m_writeFailures == 0;
}

// ---- modal and script-shown widgets --------------------------------------------------

void ovwOverlayWidgetController::AddModalWidget(koWidget* widget) {
  if (widget) m_modalWidgets.push_back(widget);
}

void ovwOverlayWidgetController::RemoveModalWidget(koWidget* widget) {
  const auto it = std::find(m_modalWidgets.begin(), m_modalWidgets.end(), widget);
  if (it != m_modalWidgets.end()) m_modalWidgets.erase(it);
}

// The result and the widget are separate answers. True with a widget means the mouse is over that
// one; true with null means a modal widget is registered and either the screen state is not the
// playing one or the mouse is over "INGAMESCREEN". The tutorial's return button is tested first
// and needs no registration.
bool ovwOverlayWidgetController::FindModalWidgetUnderMouse(koWidget*& widget) const {
  widget = nullptr;
  const f32 x = static_cast<f32>(m_mouseX), y = static_cast<f32>(m_mouseY);
  koWidget* tutorial = const_cast<ovwOverlayWidgetManager&>(m_widgetManager).FindWidget(kTutorialReturn, nullptr);
  if (tutorial && tutorial->IsVisible() && tutorial->Contains(x, y)) {
    widget = tutorial;
    return true;
  }
  for (koWidget* modal : m_modalWidgets) {
    // Tested inside the loop on purpose of effect: with an empty modal list, neither this state
    // nor the in-game screen makes the result true.
    if (genModuleChrono::GetScreenState() != kPlayingState) return true;
    if (SameName(NameOf(m_widgetManager.GetWidgetUnderMouse()), "INGAMESCREEN")) return true;
    if (modal && modal->IsVisible() && modal->Contains(x, y)) {
      widget = modal;
      return true;
    }
  }
  return false;
}

void ovwOverlayWidgetController::AddScriptShownWidget(koWidget* widget) {
  if (widget) m_scriptShownWidgets.push_back(widget);
}

void ovwOverlayWidgetController::RemoveScriptShownWidget(const koWidget* widget) {
  // Removes every occurrence, unlike RemoveModalWidget, so one call is enough however often the
  // widget was added.
  std::erase(m_scriptShownWidgets, widget);
}

void ovwOverlayWidgetController::HideScriptShownWidgets() {
  for (koWidget* widget : m_scriptShownWidgets)
    if (widget) widget->Show(false);
  m_scriptShownWidgets.clear();
}

// ---- listened clicks ------------------------------------------------------------------

void ovwOverlayWidgetController::ListenWidgetClick(const char* name) {
  m_listenedNames.push_back(krString(name ? name : ""));
  m_clickedFlags.push_back(0);
}

// Only the first matching entry goes. If a name was registered twice before a click, both flags
// are set, so after one removal the second entry still reports it.
void ovwOverlayWidgetController::StopListeningWidgetClick(const char* name) {
  for (size_t i = 0; i < m_listenedNames.size(); ++i) {
    if (!SameName(m_listenedNames[i].GetText(), name)) continue;
    m_listenedNames.erase(m_listenedNames.begin() + static_cast<std::ptrdiff_t>(i));
    m_clickedFlags.erase(m_clickedFlags.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// The first matching entry decides. A name nobody listens to gives false, just like one not
// clicked yet.
bool ovwOverlayWidgetController::IsWidgetClicked(const char* name) const {
  for (size_t i = 0; i < m_listenedNames.size(); ++i)
    if (SameName(m_listenedNames[i].GetText(), name)) return m_clickedFlags[i] != 0;
  return false;
}

// Static, as the hook is a plain function, so it finds the lists through the process instance. A
// flag set here stays set until the name is removed or a situation is loaded, so a script may poll
// some frames later.
bool ovwOverlayWidgetController::OnAnyWidgetMouseUp(koWidget* widget, i32, const koMouseState*) {
  if (ovwOverlayWidgetController* controller = GetInstance()) {
    const char* name = NameOf(widget);
    for (size_t i = 0; i < controller->m_listenedNames.size(); ++i) {
      const krString& listened = controller->m_listenedNames[i];
      // An empty listened name is turned into null to match what NameOf gives for an unnamed
      // widget. There is no early exit: repeated entries are all flagged.
      if (SameName(listened.IsEmpty() ? nullptr : listened.GetText(), name)) controller->m_clickedFlags[i] = 1;
    }
  }
  TellScripts(widget);
  return false;
}

// The slot is built on the first call, so code that reaches it during static initialisation finds
// it ready.
wdServiceSlot<void(koWidget*)>& ovwOverlayWidgetController::WidgetPressedSlot() {
  static wdServiceSlot<void(koWidget*)> slot;
  return slot;
}

bool ovwOverlayWidgetController::OnAnyWidgetMouseDown(koWidget* widget, i32, const koMouseState*) {
  WidgetPressedSlot()(widget);
  TellScripts(widget);
  return false;
}

// ---- the loot message ----------------------------------------------------------------

void ovwOverlayWidgetController::ShowLootMessage(i32 gold, i32 food, const std::vector<krWString>& buildingNames,
                                                 i32 population) {
  // A copy, because the text manager's own string must not grow with the lines appended below.
  krWString message = Text(m_widgetManager, "CONQUEST_PLAYER_GET");
  const auto append = [&message](const krWString& line) {
    message.AppendChar('\n');
    message.AppendChar('+');
    message.Append(line);
  };
  const std::pair<const char*, i32> figures[] = {
      {"LOOTMESSAGE_GOLD", gold}, {"LOOTMESSAGE_FOOD", food}, {"TEXT_POP_POPULATION", population}};
  for (const auto& [key, value] : figures) {
    // Each line is label, colon and number, zero included. A gold of 50 with the label "Gold" adds
    // "+Gold: 50" on a new line; without localisation the label is empty and the line reads "+:
    // 50".
    krWString line = Text(m_widgetManager, key);
    AppendNarrow(line, (": " + std::to_string(value)).c_str());
    append(line);
  }
  for (const krWString& name : buildingNames) append(name);
  // The finished text is queued with the script module rather than shown here; without that module
  // it is dropped.
  if (genModuleScript* scripts = genGeneralController::GetModuleScript()) scripts->QueuePauseMessage(message);
}

// ---- the cursor ------------------------------------------------------------------------

ovwCursor* ovwOverlayWidgetController::GetCurrentCursor() const { return m_pOrders ? m_pOrders->GetCursor() : nullptr; }

// The setting is tested on each call, and the cursor itself has the last word. With no order
// module or no cursor made, the answer is false.
bool ovwOverlayWidgetController::OnSetCursor() {
  ovwCursor* cursor = GetCurrentCursor();
  return cursor && fwkFrameWnd::HasCustomCursor() && cursor->OnSetCursor();
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return ovwOverlayWidgetController::GetInstance(); }

// Null when no controller exists, so callers have to test the result.
ovwMenuScenes* GetCurrentMenuScenes() {
  const ovwOverlayWidgetController* overlay = ovwOverlayWidgetController::GetInstance();
  return overlay ? overlay->GetMenuScenes() : nullptr;
}
