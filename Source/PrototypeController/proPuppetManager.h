// The owner of the puppet kinds of "puppet.ini" and of every live puppet:
// creation (weighted by the kinds' probabilities, or uniform), the crowd and
// active lists, removal in two steps, the visible selection of each frame,
// drawing, and the situation entry "proPuppetManager.situation".
#pragma once

#include <memory>
#include <vector>

#include "Core/krINI.h"
#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proScene.h"

class proTaskChief;

class krFileZipDir;
class krStreamIO;

// What the puppets ask of the layers above them; each may be empty.
struct proPuppetHooks {
  // The class id of an entity (an owner or a target); 0 for none.
  i32 (*m_pClassOf)(const void* entity) = nullptr;
  // The reference point of a building.
  bool (*m_pReferencePoint)(const void* entity, f32 out[3]) = nullptr;
  // The live entity recorded for a saved key.
  void* (*m_pFindEntity)(u32 key) = nullptr;
  bool (*m_pIsTrainingCamp)(const void* entity) = nullptr;
  // The task chief of a troop entity; null for another entity.
  proTaskChief* (*m_pChiefOf)(void* entity) = nullptr;
  // The unit leaves its troop package (and the place it held in its
  // building).
  void (*m_pLeavePackage)(proPuppetIA* unit) = nullptr;
  // The puppet's house drops it from its residents.
  void (*m_pLeaveHome)(proPuppetIA* puppet) = nullptr;
  // A unit read with the saved key of its troop package joins the live
  // package, its chief as owner; false when no package has the key.
  bool (*m_pJoinSavedPackage)(proPuppetIA* unit, u32 key) = nullptr;
  // Once the puppets are read, the troop packages take their units again.
  void (*m_pRefreshTroops)() = nullptr;
  // The sphere test of the current view; null: every puppet passes.
  bool (*m_pSphereVisible)(const f32 centre[3], f32 radius, const void* view) = nullptr;
  // The city's "DistanceSkip", which a mission script may change; null:
  // the distance below.
  f32 (*m_pDistanceSkip)() = nullptr;
  f32 m_distanceSkip = 30000.f;
  f32 GetDistanceSkip() const { return m_pDistanceSkip ? m_pDistanceSkip() : m_distanceSkip; }
};
proPuppetHooks& proGetPuppetHooks();

class proPuppetManager : public krProcessInstance<proPuppetManager> {
 public:
  static constexpr u32 kEndSentinel = 0xFFAABBCC;
  static constexpr u32 kVisibleCap = 2000;
  static constexpr u32 kVisibleCapWithFlag = 10000;
  static constexpr f32 kEvaluationPeriod = 2000.f;
  static constexpr const char* kSettingsFile = "puppet.ini";
  static constexpr const char* kEntryName = "proPuppetManager.situation";

  proPuppetManager();
  virtual ~proPuppetManager();

  // Reads "puppet.ini" (through the virtual file table unless a path is
  // given) and loads the kinds FARMER, BOWMAN and GENERIC.
  bool ReadIni(const char* path = nullptr);

  proPuppetGraphics* FindKind(const char* name, bool load);
  proPuppetGraphics* FindKindExact(const char* name) const;
  u32 GetKindIndex(const char* name);
  // An index past the loaded kinds is first set to 0; null without kinds.
  proPuppetGraphics* GetKind(u32& index) const;
  u32 GetLoadedKindCount() const { return static_cast<u32>(m_loadedKinds.size()); }
  u32 GetKindCount() const { return static_cast<u32>(m_kinds.size()); }
  // The kind that a weighted draw of r (0 to 99) picks; null when the
  // probabilities of the kinds sum below r.
  proPuppetGraphics* PickWeighted(i32 r) const;

  // Null when there is no kind to give.
  proPuppetIA* CreatePuppetWeighted(void* owner, bool unlisted);
  proPuppetIA* CreatePuppet(void* owner);
  void RemovePuppet(proPuppetIA* puppet);
  void RemovePuppetsOfOwner(const void* entity);
  void FlushRemovals();
  void DestroyPuppet(proPuppetIA* puppet);

  void AddToCrowdList(proPuppetIA* puppet);
  void RemoveFromCrowdList(proPuppetIA* puppet);
  void AddToActiveList(proPuppetIA* puppet);
  void RemoveFromActiveList(proPuppetIA* puppet);
  void AddTargeted(proPuppetIA* puppet) { m_targeted.push_back(puppet); }

  // The frame: the visible selection from the camera (position and view
  // direction), then the puppet scenes' timers and the kinds' clocks.
  void Update(f32 frameTime, const f32 cameraPosition[3], const f32 cameraDirection[3], const void* view);
  // The active puppets' frame (milliseconds), then every 2000 ms those
  // without a task choose their next errand.
  void UpdateErrands(f32 frameTime);
  // Every loaded kind's actor at the application time, its nodes drawable.
  void UpdateKindClocks();
  // The visible puppets, near or far by the city's "DistanceSkip", then the
  // puppet scenes in play.
  void Render(f32 frameTime, bool paused);
  void Clear();
  void Kill();

  // Writes the crowd puppets: u32 count, the records, u32 0xFFAABBCC.
  virtual bool SaveSituation(krFileZipDir* archive);
  bool SaveSituation(krStreamIO& stream);
  // Reads them back (situations of version 5 or more); a forged entry (a
  // count past the end, a bad version, a wrong end sentinel) is refused
  // whole with a log line.
  virtual bool LoadSituation(krFileZipDir* archive);
  bool LoadSituation(krStreamIO& stream);
  // Re-links every puppet of the crowd list after a load.
  virtual void PostLoadSituation();

  u32 GetCrowdCount() const { return static_cast<u32>(m_crowd.size()); }
  u32 GetActiveCount() const { return static_cast<u32>(m_active.size()); }
  u32 GetPuppetCount() const { return static_cast<u32>(m_all.size()); }
  const std::vector<proPuppetIA*>& GetAll() const { return m_all; }
  const std::vector<proPuppetIA*>& GetVisible() const { return m_visible; }
  const std::vector<proPuppetIA*>& GetCrowd() const { return m_crowd; }
  u32 GetRemovalCount() const { return static_cast<u32>(m_removals.size()); }
  i8 GetShadowOf(i32 animation) const;
  i32 GetBannerOf(i32 animation) const;
  const f32* GetScale() const { return m_scale; }
  void SetCameraFlag(bool flag) { m_bCameraFlag = flag ? 1 : 0; }
  bool GetCameraFlag() const { return m_bCameraFlag != 0; }
  // The general manager's flag: soldiers only, the larger cap.
  void SetGeneralFlag(bool flag) { m_bGeneralFlag = flag ? 1 : 0; }
  krINI& GetSettings() { return m_settings; }

  // Loads a kind's animations; sets its index among the loaded kinds.
  void LoadKindGraphics(proPuppetGraphics* kind);
  // Draws the kind's posed actor with the sector graph's engine; false when
  // the kind has no actor or nothing draws 3D objects.
  bool DrawKind3D(proPuppetGraphics* kind);
  // The motion of a file, shared by every kind that names it.
  std::shared_ptr<proPuppetMotion> LoadMotion(const krString& path);

 private:
  static void EraseAll(std::vector<proPuppetIA*>& list, proPuppetIA* puppet);
  // The puppet leaves the troop chief that leads it, if any.
  static void LeaveChief(proPuppetIA* puppet);
  // The puppet leaves the house it lives in, if any.
  static void LeaveHome(proPuppetIA* puppet);
  bool LoadRecords(krStreamIO& stream, std::vector<proPuppetIA*>& read);

  std::vector<proPuppetIA*> m_targeted;
  std::vector<proPuppetIA*> m_visible;
  std::vector<proPuppetIA*> m_all;
  std::vector<proPuppetIA*> m_crowd;
  std::vector<proPuppetIA*> m_active;
  std::vector<proPuppetIA*> m_removals;
  std::vector<proPuppetGraphics*> m_loadedKinds;
  u8 m_shadowTable[proPUPPET_ANIM_COUNT] = {};
  i32 m_bannerTable[proPUPPET_ANIM_COUNT] = {};
  u8 m_bCameraFlag = 0;
  u8 m_bGeneralFlag = 0;
  f32 m_scale[3] = {2.f, 2.f, 2.f};
  krINI m_settings;
  // The kinds in registration order (the order weighted draws walk) and by
  // name; the manager owns them.
  std::vector<std::unique_ptr<proPuppetGraphics>> m_kinds;
  krHashMap<krString, proPuppetGraphics*, krStringHashNoCase, krStringEqualNoCase> m_kindsByName;
  krHashMap<krString, std::shared_ptr<proPuppetMotion>, krStringHashNoCase, krStringEqualNoCase> m_motions;
  f32 m_evaluationTimer = 0.f;
  // The camera of the last Update, which the scenes' people are drawn from.
  proSceneView m_view;
  i32 m_range1 = 0;
  i32 m_range2 = 0;
  u8 m_bCleanup = 1;
};
