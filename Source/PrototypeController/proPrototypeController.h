// The controller of the prototype layer. It owns the tree, building, doodad
// and puppet modules (in that order, the order through which it forwards
// its operations), the managers of the actions and generals, and the
// prototype database: the module folders at ignition, then the cache file
// or the design folder at post-ignition. Every subsystem finds a prototype
// by name through FindPrototype.
#pragma once

#include <cstdint>
#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdControllerBase.h"
#include "PrototypeController/proEvolutionTable.h"

class crwRender;
class krStreamIO;
class proActionManager;
class proEnemy;
class proGeneralBattle;
class proGeneralManager;
class proProjectileManager;
class proPrototype;
class proPrototypeRegistry;
class proModuleTree;
class proModuleBuilding;
class proParamPage;
class stCtrl;
class stShadowSpriteCtrl;

// The tree registry first, then the building registry; case ignored, the
// first registered match wins. Null when no prototype has the name.
proPrototype* FindPrototype(const krString& name);
proPrototype* FindPrototype(const char* name);

// The three house prototypes: a house placed or chosen in the menu is one
// of them, drawn by the C runtime's rand.
constexpr u32 proHouseNameCount = 3;
inline constexpr const char* proHouseNames[proHouseNameCount] = {"house", "house2", "house3"};
// Whether the name is one of the houses', case ignored.
bool proIsHouseName(const char* name);
// The name of a house drawn by rand() % 3.
const char* proRandomHouseName();

class proPrototypeController : public wdControllerBase, public krProcessInstance<proPrototypeController> {
 public:
  static constexpr const char* kDesignFolder = "../DATA/DESIGN";
  static constexpr const char* kCacheFile = "../Data/Prototype.dat";
  static constexpr const char* kCrowdFile = "crowd.bboard";
  static constexpr u32 kModuleCount = 4;  // tree, building, doodad, puppet
  // The exit code of a start without "crowd.bboard".
  static constexpr i32 kExitNoCrowdFile = 9;

  proPrototypeController();
  ~proPrototypeController() override;

  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  bool m_bLoadSituation(krFileZipDir* archive) override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  bool m_bLinkSituation() override;
  bool m_bPostLinkSituation() override;
  void m_vOnMessage(u32 id, std::intptr_t param1, std::intptr_t param2) override;
  void m_vResetTime() override;
  void m_vSetPaused(u8 flag) override;
  // The puppets' blob shadows of the frame; the world calls it after the
  // controller's render.
  virtual void m_vRenderPuppetShadows();

  // The design folder: every "*.ini" under it, then the construction panel
  // refreshes. After start-up ("Reload .ini") it re-reads the prototypes
  // that exist and creates none.
  static void ScanDesignFolder();
  // One prototype file of the design folder.
  static void LoadPrototypeIni(const krString& path);

  // The prototype cache file.
  static void SavePrototypeCache();
  static bool WritePrototypeCache(const char* path);
  // False, with a log line, when the file cannot be opened or is not a
  // whole cache of this version: the registries are then left untouched.
  static bool ReadPrototypeCache(const char* path);
  static bool SerializePrototypeCache(krStreamIO& stream);

  // Whether the entity's prototype is one of the six workshops.
  bool IsWorkshop(const proPrototype* prototype);
  void RefreshTreeCompositeMap();

  const proEvolutionTable& GetEvolutionTable() const { return proGetEvolutionTable(); }
  // The reload flag: set once the first load of the database has ended.
  static bool IsReloading() { return s_bReload != 0; }
  static void SetReloading(bool reload) { s_bReload = reload ? 1 : 0; }

  const std::shared_ptr<crwRender>& GetCrowdRenderer() const { return m_crowd; }
  stShadowSpriteCtrl* GetTreeSprites() const { return m_pTreeSprites; }
  wdModuleBase* GetModule(u32 i) const { return i < kModuleCount ? m_modules[i] : nullptr; }
  using krProcessInstance<proPrototypeController>::GetInstance;

 private:
  // The three blocks read into the two registries; false at the first
  // block or record refused.
  static bool ReadCacheBlocks(krStreamIO& stream, proPrototypeRegistry& trees, proPrototypeRegistry& buildings);
  void IgniteModules(const char* name);
  void WarmUpHouses();
  void FillWorldHooks();
  // Kills and frees the modules and the managers this controller made.
  void ReleaseOwned();
  void LoadCrowd();
  // The world's tree controller, once the prototypes are read; none
  // without a scene to draw in.
  void CreateTreeController();
  // The tree sprite controller of the tree controller, with the composite
  // map and the distances of the graphic options.
  void CreateTreeSprites();
  // The composite leaf map of the terrain's texture set, resolved through
  // the data table.
  static krString TreeCompositeMapName();

  wdModuleBase* m_modules[kModuleCount] = {};
  // The editor's page of the prototypes' parameters.
  std::unique_ptr<proParamPage> m_pParamPage;
  proActionManager* m_pActions = nullptr;
  proProjectileManager* m_pProjectiles = nullptr;
  proEnemy* m_pEnemies = nullptr;
  proGeneralManager* m_pGenerals = nullptr;
  proGeneralBattle* m_pBattle = nullptr;
  std::shared_ptr<crwRender> m_crowd;
  stCtrl* m_pTrees = nullptr;
  stShadowSpriteCtrl* m_pTreeSprites = nullptr;
  krHashMap<krString, u8, krStringHashNoCase, krStringEqualNoCase>* m_pWorkshops = nullptr;
  static inline u8 s_bReload = 0;
};
