// The enemy table: one enemy troop type per section of "proenemy.ini",
// found by its upper-case name. New enemy troops copy their type's record.
#pragma once

#include <memory>
#include <unordered_map>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "PrototypeController/proObjective.h"

class krINI;

class proEnemyType {
 public:
  virtual ~proEnemyType() = default;
  proObjective m_params;
};

class proEnemy : public krProcessInstance<proEnemy> {
 public:
  static constexpr const char* kFileName = "proenemy.ini";
  static constexpr const char* kDefaultSection = "DEFAULT";

  proEnemy() : krProcessInstance(this) {}
  virtual ~proEnemy() = default;
  proEnemy(const proEnemy&) = delete;
  proEnemy& operator=(const proEnemy&) = delete;

  // The type of the name, null when none. Keys are upper case: callers pass
  // upper-case names; "DEFAULT" is not in the map.
  proEnemyType* FindEnemyType(const char* name) const;
  // Reads "proenemy.ini" through the data table; a missing or unreadable
  // file leaves the table empty.
  void Load();
  // The table from a loaded INI (read in its file's section order).
  void LoadFrom(krINI& ini);
  const proEnemyType* GetDefaultType() const { return m_default.get(); }
  size_t GetTypeCount() const { return m_types.size(); }

 private:
  // One section as a type; defaults from the default type when there is one.
  std::unique_ptr<proEnemyType> ReadType(krINI& ini, const char* section) const;

  std::unordered_map<krString, std::unique_ptr<proEnemyType>, krStringHash, krStringEqualNoCase> m_types;
  std::unique_ptr<proEnemyType> m_default;
};
