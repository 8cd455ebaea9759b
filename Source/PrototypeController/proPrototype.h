// The base of every prototype: the type definition of a kind of world
// object, read once from its INI file (or from the prototype cache) and then
// shared read-only by the entities made from it, the placement, the
// construction panel and the simulation. Found by name through FindPrototype.
//
// Its users read the fields directly; the readers below fill them.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krIniEditable;
class krStreamIO;
class kwParamSet;
class proAnimation;
class proEnemyType;
class proPuppetLinks;
class simTransmitter;

typedef krVector<krString> proStringList;

class proPrototype {
 public:
  proPrototype();
  proPrototype(const proPrototype&) = delete;
  proPrototype& operator=(const proPrototype&) = delete;

  // Virtual operations, in their order.
  virtual ~proPrototype();
  // [ENTITY], [IDENTITY], [GRAPHIC] (first keys), [SIM] bonus and link
  // keys, [FOOD] coefficients, [DUMMY], [PUPPETLINK], [Animation]; true.
  virtual bool ReadIni(krINI& ini);
  // The transmitter's keys.
  virtual void WriteIni(krIniEditable& ini);
  // Empties the lists, then the transmitter appends the impacts it emits.
  virtual void GetTransmitterLists(krVector<u32>& first, krVector<u32>& second, krVector<u32>& third,
                                   proStringList& names);
  // u32 version (2 written), then thumbnail, second name, name by version.
  virtual bool SerializeNames(krStreamIO& stream);
  virtual void FillParamSet(kwParamSet& set) = 0;
  virtual const krString& GetSecondName() const { return m_secondName; }
  virtual void SetSecondName(const char* text);
  virtual const krString& GetThumbnail() const { return m_thumbnail; }

  // The base part of the cache record.
  bool Serialize(krStreamIO& stream);

  // True when the prototype may be built now.
  bool CheckTechnology() const;
  // The display name of the first required prototype when no operating
  // entity of it exists; the text is left untouched otherwise.
  void GetMissingTechnologyName(krWString& out) const;
  // The game's script module has locked this prototype's name.
  bool IsLockedByScript() const;
  // The localised text of the name, else the name widened.
  void GetDisplayName(krWString& out) const;
  // The difficulty's "PoorLandProductionFactor" times the coefficient.
  f32 GetFoodProdOnPoorGround() const;
  // The upgrade names, their localised texts and their construction costs.
  void GetUpgradeChoices(proStringList& names, krVector<krWString>& texts, krVector<i32>& costs) const;

  const krString& GetName() const { return m_name; }
  void SetName(const krString& name) { m_name = name; }
  i32 GetClassID() const { return m_classID; }
  void SetClassID(i32 id) { m_classID = id; }

  krString m_name;
  u32 m_editorItem = 0;
  krString m_secondName;
  krString m_thumbnail;
  i32 m_classID = 0;
  simTransmitter* m_pTransmitter = nullptr;  // owned
  proAnimation* m_pAnimation = nullptr;      // owned
  u8 m_bActor = 0;
  i32 m_menuOrder = 0;
  proPuppetLinks* m_pPuppetLinks = nullptr;  // owned
  proEnemyType* m_pEnemyType = nullptr;      // the enemy table's
  u8 m_bPeople = 0;
  u8 m_bCloneShader = 0;
  i32 m_cursor = 1;
  i32 m_userID = 0;
  i32 m_userID2 = 0;
  u8 m_bClosable = 0;
  u8 m_bBonusBuilding = 0;
  i32 m_bonusWorkers = 0;
  i32 m_bonusTime = 0;  // milliseconds
  i32 m_bonusCost = 0;
  f32 m_coefPoorGround = 1.f;
  f32 m_coefRichGround = 1.f;
  proStringList m_upgradeNames;
};
