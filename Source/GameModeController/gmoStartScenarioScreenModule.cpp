/*
 * Runs the campaign map: a 3D scene whose wonders, territories and flags follow the player's
 * progress, and from which a mission is picked and loaded. Igniting reads the campaign definition;
 * Show loads the scene, ResetMap puts its nodes into a neutral state and RefreshMissionStates
 * applies the progress. Clicks and mouse moves on the zone widgets set the selected and the
 * hovered mission, from which m_vProcess rebuilds the highlights. The picture and the play button
 * both get the situation file through FindMissionSituation. The selected and hovered pointers lead
 * into m_campaign.missions and must be cleared before that list is replaced.
 */
#include "GameModeController/gmoStartScenarioScreenModule.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Core/krClock.h"
#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoSavedGames.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Math/kmMatrix4.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koSceneGraphView.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "OverlayWidgetController/ovwSceneGraphView.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgNode.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "User32/plUser32.h"

namespace {

// The zone widgets' sizes are taken as meant for an 800 by 600 screen, and ScaledZone grows them
// from there.
constexpr f32 kReferenceWidth = 800.f;
constexpr f32 kReferenceHeight = 600.f;
constexpr const char* kPanel = "PANEL_SELECTION_MISSION";

std::string ZoneName(u32 n) { return std::string("PANEL_CLICK_MISSION_") + std::to_string(n); }

kmMatrix4 Identity() {
  kmMatrix4 m;
  m.SetIdentity();
  return m;
}

const krString* VirtualPath(const char* name) { return g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr; }

// The node and every node below it shown or hidden.
void ShowTree(sgNode* node, bool show) {
  if (!node) return;
  // A node that is no sgGraphic has no hidden flag to set, but its children are still visited.
  if (sgGraphic* graphic = dynamic_cast<sgGraphic*>(node)) graphic->SetHidden(!show);
  for (u32 i = 0; i < node->GetChildCount(); ++i) ShowTree(node->GetChild(i), show);
}

// An animated scene file built under the map scene's root, playing its motion
// (the scene file's title with ".anim") in a loop; null when either the
// scene file or a reader is missing.
sgNode* BuildActor(sgGraphEngine* scene, const char* sceneFile) {
  const krString* path = VirtualPath(sceneFile);
  const koSceneGraphView::SceneReader reader = koSceneGraphView::GetSceneReader();
  if (!scene || !path || !reader.buildActor) return nullptr;
  krString title;
  GetFileTitleOfPath(title, krString(sceneFile));
  krString motion((std::string(title.GetText()) + ".anim").c_str());
  // The lookup only tests that the motion exists: the reader gets its virtual name, while the
  // scene file is passed as its looked-up path. An empty name stands for no motion.
  if (!VirtualPath(motion.GetText())) motion = "";
  return reader.buildActor(scene, *path, motion, true);
}

// A situation taken out of the campaign pack lives, while it loads, in a
// folder of its own in the temporary folder under the mission's own name
// (the game takes the level's name, by which its briefing is found, from
// the file's), and goes with the object.
class ExtractedSituation {
 public:
  ExtractedSituation() = default;
  ~ExtractedSituation() {
    // The file goes first, since rmdir removes only an empty folder.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
  }
  // A copy would delete the same file and folder while the other object still uses them.
  ExtractedSituation(const ExtractedSituation&) = delete;
  ExtractedSituation& operator=(const ExtractedSituation&) = delete;

  // The entry of the pack under that name, written as the file named
  // `name` (a plain file name); false when the pack has no such entry.
  bool Extract(krFileZipDir& pack, const char* entry, const std::string& name) {
    krStreamBin bytes;
    bytes.SetSerializeMode(krSERIALIZE_SAVE);
    // Nothing touches the disk until the entry has been read, so after a failed lookup the caller
    // can try another name on the same object.
    if (!entry || !*entry || !pack.ExtractFile(entry, &bytes)) return false;
    // The folder is made once and kept for later calls. mkdtemp replaces the six X in place, so
    // the pattern then holds the real name.
    if (m_folder.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "wendrelMissionXXXXXX").string();
      if (!::mkdtemp(pattern.data())) return false;
      m_folder = pattern;
    }
    // Set before the file is opened, so the destructor also removes a file written only in part.
    // Only one path is remembered: a second extraction under another name would leave the first
    // file, and with it the folder, behind.
    m_path = m_folder + "/" + name;
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file) return false;
    const u32 size = bytes.GetSize();
    // An empty entry counts as written without a call to fwrite.
    const bool written = size == 0 || std::fwrite(bytes.GetData(), 1, size, file) == size;
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered bytes may fail to reach the disk only at that point.
    return std::fclose(file) == 0 && written;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_folder;
  std::string m_path;
};

// The situation file of the pack entry: taken out of the campaign pack into
// the extracted file (under its name, else its encoded name, else its
// decoded one) or, without a pack, the scenario in the save folder. Null
// when found, else why it is not.
const char* FindMissionSituation(const std::string& entry, ExtractedSituation& extracted, std::string& path) {
  if (const krString* pack = VirtualPath(gmoStartScenarioScreenModule::kPackFile)) {
    krFileZipDir archive;
    if (!archive.Open(pack->GetText(), "rb")) return "the campaign pack cannot be read";
    const krString encoded = EncodeWidePath(StringToUnicode(krString(entry.c_str())));
    const krString decoded = UnicodeToString(DecodeWidePath(krString(entry.c_str())));
    // The first spelling found ends the search. The file is written under the entry's own name
    // each time, so the level's name does not depend on the spelling the pack uses.
    if (!extracted.Extract(archive, entry.c_str(), entry) && !extracted.Extract(archive, encoded.GetText(), entry) &&
        !extracted.Extract(archive, decoded.GetText(), entry))
      return "the campaign pack does not hold it";
    path = extracted.Path();
    return nullptr;
  }
  const std::string candidate = "..\\save\\" + entry + ".scn";
  // The plain spelling is the default and is kept even when neither file exists; that failure
  // shows only when the file is loaded. The entry "Delta.ths" gives "..\save\Delta.ths.scn".
  path = candidate;
  if (!ExistsOnDisk(krString(candidate.c_str()), true)) {
    const std::string encoded =
        "..\\save\\" + std::string(EncodeWidePath(StringToUnicode(krString((entry + ".scn").c_str()))).GetText());
    if (ExistsOnDisk(krString(encoded.c_str()), true)) path = encoded;
  }
  return nullptr;
}

void TellRefused(const char* name, const char* why) {
  KR_LOG(wdLOG_EDITOR_WARNING, "[gmoStartScenarioScreenModule] the mission \"%s\" cannot be played: %s", name, why);
}

// The in-game screen loads the mission as a saved game and plays it; the
// load title, shown meanwhile, is hidden again.
bool LoadAndPlay(const char* path) {
  const bool loaded = gmoInGameScreenModule::LoadSavedGame(krString(path));
  if (koWidget* title = gmoScreenModule::FindNamedWidget("LOAD_SAVE_TXT_CHARGEMENT")) title->Show(false);
  return loaded;
}

}  // namespace

gmoStartScenarioScreenModule::gmoStartScenarioScreenModule(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {}

gmoStartScenarioScreenModule::~gmoStartScenarioScreenModule() {
  DeleteFlags();
  // The pointer is static and outlives this object, whose missions it leads into.
  s_pHovered = nullptr;
}

void gmoStartScenarioScreenModule::m_vIgnite(const char* name) {
  // The base ignite already runs BuildWidgets and Hide, before the campaign is read, so neither
  // may count on mission data.
  gmoScreenModule::m_vIgnite(name);
  krINI ini;
  const krString* path = VirtualPath(gmoCampaignMap::kFileName);
  // A missing or unreadable file passes null, which gives an empty campaign instead of stopping
  // the ignite.
  ReadCampaign(path && ini.Load(path->GetText(), true) ? &ini : nullptr);
}

void gmoStartScenarioScreenModule::ReadCampaign(krINI* ini) {
  // Both pointers lead into the mission list about to be replaced, and the flags are reachable
  // only through its entries, so all of them are dropped before the list changes.
  m_pSelected = nullptr;
  s_pHovered = nullptr;
  DeleteFlags();
  if (ini) {
    m_campaign.Read(*ini);
    if (shdFXWaterLoader* water = shdFXWaterLoader::GetInstance()) {
      water->SetSkyName(m_campaign.waterTexture);
      water->SetColour(m_campaign.waterColor);
    }
  } else {
    m_campaign = gmoCampaignMap();
  }
  // Comes last because the pairs are taken from the campaign just read or emptied.
  m_progress.Init(m_campaign.ProgressPairs());
}

// Reports success even when widgets are missing: their pointers stay null, and the methods that
// use them later test for that.
bool gmoStartScenarioScreenModule::BuildWidgets() {
  BindRoot(kRootWidget);
  m_pPanel = FindNamedWidget(kPanel);
  BindButton("PANEL_SELECTION_MISSION_BUTTON_BACK", OnCampaignBack);
  BindButton("PANEL_SELECTION_MISSION_BUTTON_PLAY", OnCampaignPlay);
  m_pPicture = FindNamedWidget("PANEL_SELECTION_MISSION_MAP_PICTURE");
  if (m_pPicture)
    if (koWidgetCallbacks* callbacks = m_pPicture->CreateCallbackTable()) {
      callbacks->OnProcessData = DrawMissionPicture;
      callbacks->userData = 0;
    }
  m_pMapName = FindNamedWidget("PANEL_SELECTION_MISSION_MAP_NAME");
  m_pStory = FindNamedWidget("PANEL_SELECTION_MISSION_LIST_STORY");
  m_pTarget = FindNamedWidget("PANEL_SELECTION_MISSION_LIST_TARGET");
  m_pMissionPanel = FindNamedWidget("PANEL_SELECTION_MISSION_PANEL");
  // Zones count from 1 in the widget names and from 0 in the array: "PANEL_CLICK_MISSION_1" goes
  // to m_zones[0].
  for (u32 n = 1; n <= kZones; ++n) {
    m_zones[n - 1] = BindButton(ZoneName(n).c_str(), OnClickMission);
    if (m_zones[n - 1])
      if (koWidgetCallbacks* callbacks = m_zones[n - 1]->CreateCallbackTable())
        callbacks->OnMouseMove = OnMouseOverMission;
  }
  RescaleZones();
  m_difficulty.Bind();
  return true;
}

// Scales a zone's size by the screen's ratio to 800 by 600 and keeps its centre in place. At 1600
// by 1200 a zone at (100, 100) of 40 by 20 becomes 80 by 40 at (80, 90); the centre is (120, 110)
// both times.
koRect gmoStartScenarioScreenModule::ScaledZone(const koRect& zone, f32 width, f32 height) {
  const f32 w = zone.w * width / kReferenceWidth;
  const f32 h = zone.h * height / kReferenceHeight;
  return {zone.x - (w - zone.w) * 0.5f, zone.y - (h - zone.h) * 0.5f, w, h};
}

// Starts from each zone's present rectangle, so a second run on the same widgets would scale them
// twice. A requested size of zero leaves them as they are.
void gmoStartScenarioScreenModule::RescaleZones() {
  const f32 width = static_cast<f32>(g_DisplaySettings.m_requested.m_width);
  const f32 height = static_cast<f32>(g_DisplaySettings.m_requested.m_height);
  if (width <= 0.f || height <= 0.f) return;
  for (koWidget* zone : m_zones) {
    if (!zone) continue;
    const koRect scaled = ScaledZone(zone->GetRect(), width, height);
    koWidget* parent = zone->GetParentWidget();
    zone->SetSize(scaled.w, scaled.h);
    // The rectangle is in screen coordinates while the position is set relative to the parent, so
    // the parent's origin is taken off.
    zone->SetPosition(scaled.x - (parent ? parent->GetX() : 0.f), scaled.y - (parent ? parent->GetY() : 0.f), false);
  }
}

// The order matters: ResetMap looks up nodes in m_pScene, so the scene is loaded first, and
// RefreshMissionStates needs both the reset nodes and the loaded progress. ResetMap also clears
// the selection that RefreshMissionStates may then set.
void gmoStartScenarioScreenModule::Show() {
  s_pHovered = nullptr;
  gmoScreenModule::Show();
  if (m_pPanel) m_pPanel->SetVisible(true);
  if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) {
    scenes->LoadMissionSelectionScene();
    // The map's engine is recognised by the name of the widget its view belongs to, with case
    // ignored.
    for (const auto& view : scenes->GetViews())
      if (view->GetWidget() && krString::StrICmp(view->GetWidget()->GetName().GetText(), kPanel) == 0)
        m_pScene = view->GetEngine();
    m_bOwnView = 1;
  }
  ResetMap();
  m_difficulty.HidePanels();
  if (m_pMissionPanel) {
    koWidget* parent = m_pMissionPanel->GetParentWidget();
    // Puts the panel's lower edge on the screen's: with a height of 768 and a panel of 200 its top
    // lies at 568, before the parent's offset is taken off.
    const f32 bottom = static_cast<f32>(g_DisplaySettings.m_current.m_height) - m_pMissionPanel->GetHeight();
    m_pMissionPanel->SetPosition(m_pMissionPanel->GetX() - (parent ? parent->GetX() : 0.f),
                                 bottom - (parent ? parent->GetY() : 0.f), true);
  }
  m_difficulty.Reset();
  m_progress.Load();
  RefreshMissionStates();
}

void gmoStartScenarioScreenModule::Hide() {
  s_pHovered = nullptr;
  gmoScreenModule::Hide();
  // The flags were built under the map scene's root, so they are deleted while that scene is still
  // loaded.
  DeleteFlags();
  // Only a scene loaded by Show is unloaded, so a second Hide in a row leaves the menu scenes
  // alone.
  if (m_bOwnView) {
    if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) scenes->UnloadMissionSelectionScene();
    m_pScene = nullptr;
    m_bOwnView = 0;
  }
}

// An absent scene and an empty name both give null, which ShowTree takes as nothing to do. Callers
// can therefore pass on optional names from the campaign without testing them.
sgNode* gmoStartScenarioScreenModule::FindNode(const krString& name) const {
  if (!m_pScene || name.IsEmpty()) return nullptr;
  return m_pScene->FindNode(name, nullptr);
}

void gmoStartScenarioScreenModule::ShowNode(const krString& name, bool show) { ShowTree(FindNode(name), show); }

// A wonder has two nodes that show in turn: for the name "tower", built shows "tower_enable" and
// hides "tower_disable", and not built does the reverse.
void gmoStartScenarioScreenModule::ShowWonder(const gmoCampaignMission& mission, bool built) {
  if (mission.merveille.IsEmpty()) return;
  const std::string base = mission.merveille.GetText();
  ShowNode(krString((base + "_enable").c_str()), built);
  ShowNode(krString((base + "_disable").c_str()), !built);
}

void gmoStartScenarioScreenModule::ShowGlow(const gmoCampaignMission& mission) {
  // Missions carry ids from 0 while the progress counts from 1, so id 4 is asked for as 5.
  const i32 id = mission.id + 1;
  // Red marks a mission that is neither open nor completed; the others get the plain glow.
  const bool red = !m_progress.IsOpen(id, 0) && !m_progress.IsCompleted(id, 0);
  if (red && !mission.glow.IsEmpty())
    ShowNode(krString((std::string(mission.glow.GetText()) + "_red").c_str()), true);
  else
    ShowNode(mission.glow, true);
}

void gmoStartScenarioScreenModule::HideSelectionNodes() {
  for (const gmoCampaignMission& m : m_campaign.missions) {
    ShowNode(m.map, false);
    ShowNode(m.path1, false);
    ShowNode(m.path2, false);
    ShowNode(m.glow, false);
    // The suffix is added only to a real name. An empty one would become "_red", which FindNode
    // would no longer turn away as empty.
    if (!m.glow.IsEmpty()) ShowNode(krString((std::string(m.glow.GetText()) + "_red").c_str()), false);
  }
  for (const krString& arrow : m_campaign.arrows) ShowNode(arrow, false);
}

// Later steps override earlier ones: the general passes come first, then the missions that differ
// from them.
void gmoStartScenarioScreenModule::ResetMap() {
  m_pSelected = nullptr;
  std::vector<gmoCampaignMission>& missions = m_campaign.missions;
  for (const gmoCampaignMission& m : missions) ShowWonder(m, false);
  HideSelectionNodes();
  // The pass above has just shown this mission's "_disable" node. It is to show neither form, so
  // both are hidden here.
  if (missions.size() > kWonderlessMission && !missions[kWonderlessMission].merveille.IsEmpty()) {
    const std::string base = missions[kWonderlessMission].merveille.GetText();
    ShowNode(krString((base + "_enable").c_str()), false);
    ShowNode(krString((base + "_disable").c_str()), false);
  }
  for (u32 i = 0; i < kAlwaysBuiltWonders && i < missions.size(); ++i) ShowWonder(missions[i], true);
  for (const gmoCampaignMission& m : missions) ShowNode(m.territoire, false);
  // Shown only after all the territories are hidden, so it stays visible even if another mission
  // names the same node.
  if (!missions.empty()) ShowNode(missions.front().territoire, true);
  for (gmoCampaignObject& object : m_campaign.objects) {
    object.actor = BuildActor(m_pScene, object.filename.GetText());
    if (!object.actor) continue;
    sgNode* dummy = FindNode(object.dummy);
    // An actor whose dummy is not in the scene stays where BuildActor put it.
    if (!dummy) continue;
    object.actor->SetParent(dummy);
    // With an identity matrix under the dummy, the actor takes over the dummy's place and
    // orientation.
    object.actor->SetLocalMatrix(Identity());
    ShowTree(object.actor, true);
    ShowTree(dummy, true);
  }
}

void gmoStartScenarioScreenModule::RefreshMissionStates() {
  std::vector<gmoCampaignMission>& missions = m_campaign.missions;
  // Wonders go by position in the list, glows and flags by the mission's id; both add 1 to get the
  // progress number. This loop sets the wonders anew, so the exceptions made in ResetMap have to
  // be repeated after it.
  for (u32 i = 0; i < missions.size(); ++i) ShowWonder(missions[i], m_progress.IsUnlocked(static_cast<i32>(i) + 1, 0));
  if (missions.size() > kWonderlessMission && !missions[kWonderlessMission].merveille.IsEmpty()) {
    const std::string base = missions[kWonderlessMission].merveille.GetText();
    ShowNode(krString((base + "_enable").c_str()), false);
    ShowNode(krString((base + "_disable").c_str()), false);
  }
  for (u32 i = 0; i < kAlwaysBuiltWonders && i < missions.size(); ++i) ShowWonder(missions[i], true);
  for (gmoCampaignMission& m : missions) {
    const i32 id = m.id + 1;
    if (m_progress.IsOpen(id, 0)) {
      ShowNode(m.glow, true);
    } else {
      ShowNode(m.glow, false);
      if (!m.glow.IsEmpty()) ShowNode(krString((std::string(m.glow.GetText()) + "_red").c_str()), false);
    }
    if (m_progress.IsCompleted(id, 0)) PlaceFlag(m);
  }
  const i32 last = m_progress.GetLastMission();
  // Selecting goes through ClickZone so that the text, the picture and the highlight are set as
  // for a real click. If ClickZone refuses the mission, the selection stays null, as ResetMap left
  // it.
  if (last >= 1 && last <= static_cast<i32>(kZones))
    ClickZone(last);
  else
    m_pSelected = nullptr;
}

void gmoStartScenarioScreenModule::PlaceFlag(gmoCampaignMission& mission) {
  // A mission carries at most one flag; DeleteFlags sets the pointer back to null, which allows a
  // new one at the next Show.
  if (mission.flagActor) return;
  mission.flagActor = BuildActor(m_pScene, kFlagScene);
  if (!mission.flagActor) return;
  char dummyName[32];
  // Mission id 4 looks for "dummy_player5".
  std::snprintf(dummyName, sizeof dummyName, "dummy_player%d", mission.id + 1);
  sgNode* dummy = FindNode(krString(dummyName));
  if (!dummy) return;
  kmPnt3<float> at;
  dummy->GetWorldPosition(&at);
  mission.flagActor->SetLocalMatrix(Identity());
  // Unlike the map objects, the flag stays under the scene's root instead of its dummy, so the
  // dummy's world position is copied as its local one.
  mission.flagActor->SetLocalPosition(at);
  ShowTree(mission.flagActor, true);
}

void gmoStartScenarioScreenModule::DeleteFlags() {
  for (gmoCampaignMission& m : m_campaign.missions) {
    KR_DELETE(m.flagActor);
    m.flagActor = nullptr;
  }
}

// Zone n is entry n - 1: with 12 missions, 12 gives index 11, while 0 and 13 give null. The
// pointer holds only until the campaign is read again.
gmoCampaignMission* gmoStartScenarioScreenModule::MissionOfZone(i32 n) {
  if (n < 1 || n > static_cast<i32>(m_campaign.missions.size())) return nullptr;
  return &m_campaign.missions[static_cast<size_t>(n - 1)];
}

void gmoStartScenarioScreenModule::ClickZone(i32 n) {
  HideSelectionNodes();
  gmoCampaignMission* mission = MissionOfZone(n);
  // Mission 1 can be picked whatever the progress says. A refused click keeps the earlier
  // selection and its text; its map node, hidden just above, is shown again by the next
  // m_vProcess.
  if (!mission || (n != 1 && !IsMissionUnlocked(n))) return;
  ShowNode(mission->map, true);
  // Set before ShowMissionInfo, which reads the mission from this pointer.
  m_pSelected = mission;
  ShowMissionInfo();
  ShowGlow(*mission);
}

// Locked missions can be hovered too; m_vProcess then gives them their glow through ShowGlow, red
// if they are neither open nor completed.
void gmoStartScenarioScreenModule::HoverZone(i32 n) {
  gmoCampaignMission* mission = MissionOfZone(n);
  if (!mission) return;
  s_pHovered = mission;
  ShowNode(mission->map, true);
}

void gmoStartScenarioScreenModule::m_vProcess() {
  if (!m_pPanel || !m_pPanel->IsVisible()) return;
  // The clock's milliseconds become seconds, so 2500 gives 2.5. Without an engine or clock the
  // actors are held at time 0.
  const f32 seconds =
      g_pEngine && g_pEngine->GetClock() ? static_cast<f32>(g_pEngine->GetClock()->GetTime()) / 1000.f : 0.f;
  const koSceneGraphView::SceneReader reader = koSceneGraphView::GetSceneReader();
  if (reader.setActorTime) {
    for (gmoCampaignObject& object : m_campaign.objects)
      if (object.actor) reader.setActorTime(object.actor, seconds);
    for (gmoCampaignMission& m : m_campaign.missions)
      if (m.flagActor) reader.setActorTime(m.flagActor, seconds);
  }
  ShowWaterReflection();
  // Hiding runs through the whole list before anything is shown, so a node that two missions share
  // is not hidden again after one of them has shown it.
  for (gmoCampaignMission& m : m_campaign.missions) {
    if (&m != s_pHovered) {
      ShowNode(m.glow, false);
      if (!m.glow.IsEmpty()) ShowNode(krString((std::string(m.glow.GetText()) + "_red").c_str()), false);
    }
    ShowNode(m.map, false);
  }
  if (s_pHovered) {
    ShowGlow(*s_pHovered);
    ShowNode(s_pHovered->map, true);
    s_bHoverSeen = 0;
  }
  if (m_pSelected) ShowNode(m_pSelected->map, true);
  if (s_bHoverSeen) s_pHovered = nullptr;
  s_bHoverSeen = 1;
}

void gmoStartScenarioScreenModule::ShowWaterReflection() {
  // Without the reflection (no pixel shaders, or turned off) the map's water
  // draws without it.
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  tcWaterModule* water = terrain ? terrain->GetWaterModule() : nullptr;
  shdFXWaterLoader* loader = shdFXWaterLoader::GetInstance();
  if (!water || !loader || water->IsReflectionUnavailable()) return;
  // The reflection is rendered first, so that the loader gets the texture of this pass.
  water->RenderReflection();
  loader->SetReflectionTexture(water->GetReflectionTexture());
}

std::string gmoStartScenarioScreenModule::EntryNameOf(const gmoCampaignMission& mission) {
  return std::string(mission.filename.GetText()) + ".ths";
}

void gmoStartScenarioScreenModule::FillList(koWidget* list, const krString& key) {
  // The type test is what makes the cast to a list box below valid.
  if (!list || list->GetType() != koTYPE_LIST) return;
  koWidgetListBox* box = static_cast<koWidgetListBox*>(list);
  if (!key.IsEmpty()) box->AddText(gmoInterfacePanel::Localised(key.GetText()), 0);
  // Adjusted even when the key is empty, so a bar left from a longer text goes away again.
  if (koWidget* scroll = box->GetVScrollBar())
    scroll->SetVisible(box->GetLineCount() > static_cast<i32>(kListLinesWithoutScroll));
}

void gmoStartScenarioScreenModule::ShowMissionInfo() {
  // The old texts are cleared before the selection is tested, so without a selected mission the
  // fields are left blank.
  if (m_pMapName) m_pMapName->ClearText();
  for (koWidget* list : {m_pStory, m_pTarget})
    if (list && list->GetType() == koTYPE_LIST) static_cast<koWidgetListBox*>(list)->ClearLines();
  if (!m_pSelected) return;
  if (m_pMapName && !m_pSelected->Title.IsEmpty())
    m_pMapName->SetText(gmoInterfacePanel::Localised(m_pSelected->Title.GetText()));
  FillList(m_pStory, m_pSelected->History);
  FillList(m_pTarget, m_pSelected->Target);
  const std::string entry = EntryNameOf(*m_pSelected);
  // Lives until the method returns, so the temporary file is there while the thumbnail is read and
  // is removed afterwards.
  ExtractedSituation extracted;
  std::string path;
  m_missionPicture.reset();
  // The name becomes part of a file path, so one that is not plain gets no picture.
  // FindMissionSituation returns null on success, hence the negation.
  if (gmoCampaignMap::IsPlainName(entry.c_str()) && !FindMissionSituation(entry, extracted, path))
    m_missionPicture = gmoLoadThumbnail(path.c_str());
}

void gmoStartScenarioScreenModule::ReleaseMissionPicture() { m_missionPicture.reset(); }

void gmoStartScenarioScreenModule::DrawMissionPicture(koWidget* widget, std::intptr_t) {
  const gmoStartScenarioScreenModule* screen = GetInstance();
  // The picture is not released when the selection is cleared, so the test on m_pSelected keeps an
  // earlier mission's picture from being drawn.
  if (!screen || !screen->m_pSelected || !widget || !g_pEngine) return;
  const kgTexturePtr& picture = screen->m_missionPicture;
  if (!picture || !picture->GetTexture()) return;
  if (kgDraw2D* draw = g_pEngine->GetDraw2D())
    draw->DrawTexturedRect({widget->GetX(), widget->GetY(), widget->GetWidth(), widget->GetHeight()}, widget->GetZ(),
                           picture->GetTexture(), false, nullptr);
}

bool gmoStartScenarioScreenModule::StartCampaignMission(const char* entryName) {
  const std::string entry = entryName ? entryName : "";
  if (!gmoCampaignMap::IsPlainName(entry.c_str())) {
    TellRefused(entry.c_str(), "its name is not a plain file name");
    return false;
  }
  // Declared at this level because its destructor deletes the file, which has to exist until
  // LoadAndPlay is done.
  ExtractedSituation extracted;
  std::string path;
  if (const char* why = FindMissionSituation(entry, extracted, path)) {
    TellRefused(entry.c_str(), why);
    return false;
  }
  // Stored before loading, so the name is already in place while the situation loads.
  m_playedSituation = entry;
  ShowNamedWidget("LOAD_SAVE_TXT_CHARGEMENT", true);
  const bool loaded = LoadAndPlay(path.c_str());
  ShowNamedWidget("LOAD_SAVE_TXT_CHARGEMENT", false);
  if (!loaded) TellRefused(entry.c_str(), "its situation does not load");
  return loaded;
}

// The first entry that matches both numbers is used. Without a match `out` is left untouched, so
// the caller's own value stands.
void gmoStartScenarioScreenModule::GetProgressionFileName(krString& out, i32 mission, i32 subMission) const {
  for (const gmoCampaignProgression& p : m_campaign.progressions)
    if (p.MissionID == mission && p.SubMissionID == subMission) {
      out = p.FileName;
      return;
    }
}

bool gmoStartScenarioScreenModule::IsCampaignMission(const char* situationName) const {
  if (!situationName) return false;
  // The campaign may hold a file name in its encoded form, so the situation's name is compared
  // both as given and encoded.
  const krString encoded = EncodeWidePath(StringToUnicode(krString(situationName)));
  for (const gmoCampaignMission& m : m_campaign.missions)
    if (krString::StrICmp(m.filename.GetText(), situationName) == 0 ||
        krString::StrICmp(m.filename.GetText(), encoded.GetText()) == 0)
      return true;
  return false;
}

void gmoStartScenarioScreenModule::OnMissionCompleted(i32 mission, i32 subMission) {
  m_progress.OnMissionCompleted(mission, subMission);
}

bool gmoStartScenarioScreenModule::IsMissionUnlocked(i32 mission) const { return m_progress.IsUnlocked(mission, 0); }

bool gmoStartScenarioScreenModule::IsMissionKnown(i32 mission, i32 subMission) const {
  return m_progress.IsOpen(mission, subMission) || m_progress.IsCompleted(mission, subMission);
}

bool gmoStartScenarioScreenModule::OnCampaignBack(koWidget*, i32, const koMouseState*) {
  RequestState(gmoSCREEN_STATE_MAIN_MENU);
  // ShowWaterReflection handed this texture to the loader; it is taken back when the player leaves
  // the map.
  if (shdFXWaterLoader* water = shdFXWaterLoader::GetInstance()) water->ClearReflectionTexture();
  return true;
}

bool gmoStartScenarioScreenModule::OnCampaignPlay(koWidget*, i32, const koMouseState*) {
  gmoStartScenarioScreenModule* screen = GetInstance();
  // The temporary string behind c_str() lives until the end of the full expression, so the name
  // stays valid for the whole call.
  if (screen && screen->m_pSelected) screen->StartCampaignMission(EntryNameOf(*screen->m_pSelected).c_str());
  return true;
}

bool gmoStartScenarioScreenModule::OnClickMission(koWidget* widget, i32, const koMouseState*) {
  // The zone number is the widget's user id, not its place in m_zones, so the ids have to follow
  // the numbers in the widget names.
  if (gmoStartScenarioScreenModule* screen = GetInstance(); screen && widget) screen->ClickZone(widget->GetUserId());
  return true;
}

void gmoStartScenarioScreenModule::OnMouseOverMission(koWidget* widget, const koMouseState*) {
  if (gmoStartScenarioScreenModule* screen = GetInstance(); screen && widget) screen->HoverZone(widget->GetUserId());
}
