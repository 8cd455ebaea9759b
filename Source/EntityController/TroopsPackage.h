// One body of soldiers that acts as a unit: the player's garrisons, field
// troops and troops in training, and the enemies' troops alike. A package
// binds its map entity (entEnemy, which owns the troop's chief), its units
// (live puppets the chief leads), its home building, the banner at the home
// and, for troops waiting in the open, a barrack ghost. Every package is
// registered with the troop package manager from its constructor.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class entEnemy;
class entWallTroopList;
class krStreamIO;
class proPuppetIA;
class proTaskChief;
struct TroopsPlacement;

// The troop kinds: they index the upkeep parameters and the previews.
enum TroopsKind : u32 {
  TROOPS_KIND_FOOT = 0,
  TROOPS_KIND_CAVALRY = 1,
};

// The strength bar of a troop as drawn above its banner.
struct TroopsStrengthBar {
  f32 percent = 0.f;
  u32 colour = 0;
  i32 shown = 0;    // soldiers present (units not taken into placement)
  i32 nominal = 0;  // soldiers the troop is measured against
};

class TroopsPackage {
 public:
  static constexpr u32 kVersion = 7;
  // A package holds up to this many units before AddUnit answers false.
  static constexpr u32 kUnitsPerGroup = 5;
  static constexpr f32 kHomeHeightWithoutDummy = 1100.f;
  static constexpr f32 kRangeCircleRadius = 1000.f;
  static constexpr f32 kArrowHeight = 20.f;
  static constexpr const char* kEnemyPrototype = "BowmanTroops";
  static constexpr const char* kBannerPrototype = "troops";
  static constexpr const char* kGhostPrototype = "soldiers_barrackghost";
  // The ghost is seen through, half transparent.
  static constexpr f32 kGhostOpacity = 0.5f;

  // Registers with the manager.
  TroopsPackage();
  ~TroopsPackage();
  TroopsPackage(const TroopsPackage&) = delete;
  TroopsPackage& operator=(const TroopsPackage&) = delete;

  // A package of the type with its troop entity in the entity manager.
  static TroopsPackage* Create(const char* typeName);
  void Release();
  void Destroy();
  void Disband();

  // Units. AddUnit answers whether the package still holds fewer than 5.
  bool AddUnit(proPuppetIA* unit, bool keepNominal);
  void RemoveUnit(proPuppetIA* unit);
  void DetachUnits();
  void FreeUnitPlaces();
  TroopsPackage* Split(u32 count);
  void Merge(TroopsPackage* other);
  TroopsPackage* TakeUnits(TroopsPlacement* entry);

  // Home, banner and ghost.
  void SetHome(entBase* home);
  void DetachHome();
  void DetachHomeLinks();
  void EnterHome();
  void GiveBackToHome();
  void CreateBanner(entBase* home);
  void RemoveBanner();
  void CreateBarrackGhost(const kmPnt3<float>& position);
  void RemoveGhost();

  // Queries.
  proTaskChief* GetChief() const;
  kmPnt3<float> GetPosition() const;
  void SetPosition(const kmPnt3<float>& position);
  bool IsInTerritory(const void* territory) const;
  void SetEnemyType(const char* typeName);
  void RefreshChief(bool resetState);

  // Orders.
  bool OrderToBuilding(entBase* target, const void* pathSource);
  bool OrderToPosition(const kmPnt3<float>& position, const void* pathSource, entBase* target, bool force, i32 extra);
  bool OrderAttack(entBase* target);

  // Display.
  void UpdateDisplay();
  void ShowFlag();
  void HideFlag();
  void DrawStrengthBar();
  // The bar's figures; false when no bar is drawn (no unit was ever counted).
  bool ComputeStrengthBar(TroopsStrengthBar* bar) const;
  void DrawRangeCircle();

  // Upkeep.
  f32 GetGoldUpkeep() const;
  i32 GetFoodUpkeep() const;
  u32 PayUpkeep(f32& gold, i32& food);
  void LoseUnits(u32 shortages);

  // The record and its relinking.
  bool Serialize(krStreamIO* stream);
  bool SF_TroopPackageLink(entEnemy* enemy);
  bool Link(entEnemy* enemy);

  // Fields.
  entBase* GetBanner() const { return m_pBanner; }
  entEnemy* GetEnemy() const { return m_pEnemy; }
  void SetEnemy(entEnemy* enemy) { m_pEnemy = enemy; }
  const krString& GetTypeName() const { return m_typeName; }
  entBase* GetHome() const { return m_pHome; }
  u32 GetNominalCount() const { return m_nominalCount; }
  void SetNominalCount(u32 count) { m_nominalCount = count; }
  bool IsQueued() const { return m_bQueued != 0; }
  void SetQueued() { m_bQueued = 1; }
  u32 GetKind() const { return m_kind; }
  bool IsInTraining() const { return m_bInTraining != 0; }
  void SetInTraining(bool flag) { m_bInTraining = flag ? 1 : 0; }
  entWallTroopList* GetWallLink() const { return m_pWallLink; }
  void SetWallLink(entWallTroopList* list) { m_pWallLink = list; }
  entBase* GetGhost() const { return m_pGhost; }
  bool IsPlayer() const { return m_bPlayer != 0; }
  void SetPlayer(bool flag) { m_bPlayer = flag ? 1 : 0; }
  const std::vector<proPuppetIA*>& GetUnits() const { return m_units; }
  u32 GetUnitCount() const { return static_cast<u32>(m_units.size()); }

  // A marker entity of the class and prototype at the position, uniformly
  // scaled, kept by the entity manager apart from the map; null without
  // the prototype.
  static entBase* MakeMarkerAt(u32 classId, const char* prototypeName, const kmPnt3<float>& position, f32 scale);
  // A troop's banner at the position: a marker that is a member of the troop
  // of its home (its node's owner record of the member kind, the home as
  // its owner link and linked building), so that a click on it takes that
  // troop (TroopsPackageManager::SelectTroopsOfFlag).
  static entBase* MakeBannerAt(const char* prototypeName, const kmPnt3<float>& position, entBase* home);

  // The kind of a type name: cavalry for "KNIGHT_RIDER", case ignored.
  static u32 KindOfType(const char* typeName);

 private:
  void PrepareOrder();
  void AttachUnitToChief(proPuppetIA* unit);

  entBase* m_pBanner = nullptr;
  entEnemy* m_pEnemy = nullptr;
  krString m_typeName;
  entBase* m_pHome = nullptr;
  u32 m_nominalCount = 0;
  u8 m_bQueued = 0;
  u32 m_kind = TROOPS_KIND_FOOT;
  u8 m_bInTraining = 0;
  entWallTroopList* m_pWallLink = nullptr;
  entBase* m_pGhost = nullptr;
  u8 m_bPlayer = 1;
  std::vector<proPuppetIA*> m_units;

  // Saved keys of the record, until the link.
  u32 m_savedHome = 0;
  u32 m_savedEnemy = 0;
};
