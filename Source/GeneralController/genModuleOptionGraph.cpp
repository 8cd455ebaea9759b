/*
 * Reads the graphic options at start, applies them to the texture manager, and runs the scene's
 * level-of-detail and culling passes in the prepare-render step. The quality levels read from the
 * file serve as indexes into the coefficient groups, so both must be loaded before a getter's
 * result is used. Pushing and popping a texture quality brackets a block of loading and must be
 * paired. The view volume lives in Frustum, which this class owns. Screenshot numbering is static,
 * so all instances share one folder and count.
 */
#include "GeneralController/genModuleOptionGraph.h"

#include <cmath>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

namespace {

constexpr const char* kCacheFolders[] = {"TextureCacheHigh/", "TextureCacheMedium/", "TextureCacheLow/"};
// The size factor of a pushed quality, for levels 0 to 2.
constexpr f32 kPushedSizeScale[] = {1.f, 0.5f, 0.25f};
// A group the file gives no four usable numbers for keeps a neutral factor;
// the shadow map its middle size.
constexpr f32 kNeutralCoeff = 1.f;
constexpr f32 kNeutralShadowMapSize = 1024.f;

}  // namespace

bool genModuleOptionGraph::s_bFrameRate = false;
krString genModuleOptionGraph::s_screenShotFolder;
krString genModuleOptionGraph::s_lastScreenShot;
bool genModuleOptionGraph::s_bFirstScreenShot = true;
u32 genModuleOptionGraph::s_screenShotCount = 0;
genScenePasses* genModuleOptionGraph::s_pScenePasses = nullptr;
genModuleOptionGraph::ViewportQuery genModuleOptionGraph::s_pSecondViewport = nullptr;

// Neutral values go in first, so the getters give usable factors before a file is read and for a
// group that ReadCoeffGroup refuses.
genModuleOptionGraph::genModuleOptionGraph(wdControllerBase* controller) : wdModuleBase(controller) {
  Frustum = KR_NEW(krMEMCAT_DEFAULT, kmFrustum);
  for (i32 i = 0; i < kCoeffLevels; ++i) {
    m_textureCoeff[i] = m_lodCoeff[i] = m_treeGeometryNearCoeff[i] = m_treeLodCoeff[i] = kNeutralCoeff;
    m_shadowMapSize[i] = kNeutralShadowMapSize;
  }
}

genModuleOptionGraph::~genModuleOptionGraph() {
  KR_DELETE(Frustum);
  Frustum = nullptr;
}

kgTextureCtrl* genModuleOptionGraph::TextureCtrl() const {
  if (m_pTextureCtrl) return m_pTextureCtrl;
  return g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
}

void genModuleOptionGraph::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  if (genModuleEvent* events = genGeneralController::GetModuleEvent())
    events->AddActionCallback("SnapShot", &genModuleOptionGraph::TakeSnapShot, this);
  FixedCamera = 0;
  // Must come before the load, which would otherwise miss the restored file.
  RestoreOptionFile();
  krINI ini;
  ini.Load(kOptionFile, false, true);
  ReadOptions(ini);
}

void genModuleOptionGraph::RestoreOptionFile() {
  const krString file(kOptionFile);
  if (ExistsOnDisk(file, true)) return;
  krString backup(file);
  ChangeExtensionOfPath(backup, krString("sav"));
  // The copy goes beside the backup, wherever the search folders found it.
  krString from;
  ResolvePath(from, backup);
  krString to(from);
  ChangeExtensionOfPath(to, krString("ini"));
  CopyFileOver(to, from);
}

// All four numbers are checked before one is stored, so a group is replaced whole or not at all.
// With 1, 0.5, 0, 0.25 the third number fails and the old values stay, unless zeroAllowed is set.
// Numbers after the fourth are ignored.
void genModuleOptionGraph::ReadCoeffGroup(krINI& ini, const char* key, f32 (&group)[kCoeffLevels], bool zeroAllowed) {
  krFloatList list;
  ini.GetFloatList("VALUES", key, list);
  if (list.size() < static_cast<size_t>(kCoeffLevels)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleOptionGraph] [VALUES] %s holds %u numbers, not %d: kept", key,
           static_cast<u32>(list.size()), kCoeffLevels);
    return;
  }
  for (i32 i = 0; i < kCoeffLevels; ++i) {
    if (!std::isfinite(list[i]) || list[i] < 0.f || (list[i] == 0.f && !zeroAllowed)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleOptionGraph] [VALUES] %s: number %d is no %s value: kept", key, i + 1,
             zeroAllowed ? "usable" : "positive");
      return;
    }
  }
  for (i32 i = 0; i < kCoeffLevels; ++i) group[i] = list[i];
}

void genModuleOptionGraph::ReadOptions(krINI& ini) {
  ReadCoeffGroup(ini, "TextureCoeff", m_textureCoeff);
  ReadCoeffGroup(ini, "LODCoeff", m_lodCoeff);
  ReadCoeffGroup(ini, "TreeGeometryNearCoeff", m_treeGeometryNearCoeff);
  ReadCoeffGroup(ini, "TreeLODCoeff", m_treeLodCoeff);
  ReadCoeffGroup(ini, "ShadowMapSize", m_shadowMapSize, true);
  QualitySettings.SF_GenQualityReadIni(ini);
  // Only the value 1 turns caching on; a missing key counts as 1.
  const bool caching = ini.GetInt("SETTINGS", "TextureCaching", 1) == 1;
  if (kgTextureCtrl* textures = TextureCtrl()) {
    // GetTextureCoeff picks its entry by QualitySettings.Texture, so the group and the settings
    // must both be read by now.
    textures->SetSizeScale(GetTextureCoeff());
    textures->SetMinSize(kMinTextureSide);
    textures->SetFormatMode(kCompressedFormats);
    textures->SetCacheRead(caching);
    textures->SetCacheWrite(caching);
  }
  for (const char* folder : kCacheFolders) CreateFolder(krString(folder));
  if (caching) SetTextureQuality(QualitySettings.Texture);
}

void genModuleOptionGraph::CreateCurrentCacheFolder() const {
  kgTextureCtrl* textures = TextureCtrl();
  if (textures && !textures->GetSettings().m_cacheFolder.IsEmpty()) CreateFolder(textures->GetSettings().m_cacheFolder);
}

// The replaced level is returned so that PushTextureQuality can stack it. An unknown level is
// logged yet still stored, while the cache folder stays as it was.
i32 genModuleOptionGraph::SetTextureQuality(i32 quality) {
  const i32 previous = m_textureQuality;
  m_textureQuality = quality;
  kgTextureCtrl* textures = TextureCtrl();
  if (quality >= genQualitySettings::kHigh && quality <= genQualitySettings::kLow) {
    if (textures) textures->SetCacheFolder(krString(kCacheFolders[quality]));
    CreateCurrentCacheFolder();
  } else if (quality == genQualitySettings::kDefault) {
    if (textures) textures->SetCacheFolder(krString(""));
  } else {
    KR_LOG(krLOG_ASSERT, "invalide texture quality settings");
    CreateCurrentCacheFolder();
  }
  return previous;
}

// The size scale is set after PushSettings, so it belongs to the pushed copy and goes away with
// the pop; level 1 loads at 0.5. A level outside high to low is logged but still pushed, so its
// pop stays matched.
void genModuleOptionGraph::PushTextureQuality(i32 quality) {
  m_qualityStack.push_back(SetTextureQuality(quality));
  kgTextureCtrl* textures = TextureCtrl();
  if (textures) textures->PushSettings();
  if (quality >= genQualitySettings::kHigh && quality <= genQualitySettings::kLow) {
    if (textures) textures->SetSizeScale(kPushedSizeScale[quality]);
  } else {
    KR_LOG(krLOG_ASSERT, "invalide texture settings");
  }
}

void genModuleOptionGraph::PopTextureQuality() {
  // Only after a matching push: an unpaired pop changes nothing.
  if (m_qualityStack.empty()) {
    KR_LOG(krLOG_ASSERT, "[genModuleOptionGraph] texture quality popped without a push");
    return;
  }
  // The settings are popped first, so that the old quality's folder is set on the restored
  // settings and not on the copy being dropped.
  if (kgTextureCtrl* textures = TextureCtrl()) textures->PopSettings();
  SetTextureQuality(m_qualityStack.back());
  m_qualityStack.pop_back();
}

void genModuleOptionGraph::m_vPrepareRender() {
  // The mask makes the counter run 0, 1, 2, 3, 0. After m_vReset it is -1, so the next call lands
  // on 0 and selects levels at once.
  LodFrameCounter = (LodFrameCounter + 1) & 3;
  // While the second viewport is shown, the counter is held at 0 and the level-of-detail pass runs
  // in each frame.
  if (s_pSecondViewport && s_pSecondViewport()) LodFrameCounter = 0;
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (LodFrameCounter == 0) {
    ++m_lodPasses;
    if (camera && s_pScenePasses) s_pScenePasses->SelectLod(camera->GetEngineCamera().m_position, GetLODCoeff());
  }
  // With the fixed camera, culling goes on with the last volume built, while the level-of-detail
  // pass above still follows the current camera.
  if (!FixedCamera && camera) {
    kgCamera& engineCamera = camera->GetEngineCamera();
    engineCamera.UpdateMatrices();
    engineCamera.BuildFrustum(*Frustum);
  }
  // Before the first camera the volume is empty: nothing is culled in.
  if (s_pScenePasses && (camera || FixedCamera)) s_pScenePasses->Cull(*Frustum);
}

void genModuleOptionGraph::OnFrameRateItem(bool checked) {
  s_bFrameRate = checked;
  if (g_pEngine) g_pEngine->ShowStats(s_bFrameRate);
}

void genModuleOptionGraph::ResetScreenShots() {
  s_bFirstScreenShot = true;
  s_screenShotCount = 0;
  s_screenShotFolder.Assign("");
  s_lastScreenShot.Assign("");
}

void genModuleOptionGraph::TakeSnapShot(const genEventArgs&, void* object) {
  if (object) static_cast<genModuleOptionGraph*>(object)->TakeSnapShot();
}

void genModuleOptionGraph::TakeSnapShot() {
  char name[512];
  if (s_bFirstScreenShot) {
    CreateFolder(krString(kScreenShotRoot));
    // Stops at the first name that FileExists does not find: with screen000 and screen001 present,
    // the folder becomes screen002. Later shots keep it until ResetScreenShots.
    for (u32 n = 0;; ++n) {
      std::snprintf(name, sizeof(name), "%s/screen%.3u", kScreenShotRoot, n);
      if (!FileExists(krString(name), false)) break;
    }
    s_screenShotFolder.Assign(name);
    CreateFolder(s_screenShotFolder);
    s_bFirstScreenShot = false;
  }
  krString last;
  GetFileNameOfPath(last, s_screenShotFolder);
  // The folder's name is repeated in the file's: the first shot in screen002 is
  // screen002im000.bmp. The count moves on even without an engine.
  std::snprintf(name, sizeof(name), "%s/%sim%.3u.bmp", s_screenShotFolder.GetText(), last.GetText(), s_screenShotCount);
  ++s_screenShotCount;
  s_lastScreenShot.Assign(name);
  if (g_pEngine) g_pEngine->RequestScreenShot(name, nullptr, 1);
}
