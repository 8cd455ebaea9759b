// The prototypes the editor may place directly: the flag prototypes of the
// territory editor's enemy camps and objectives ([POSING_FLAGS]) and eighty
// numbered placement items (free items, resources, enemy groups), each named
// by the "Name" key of its own section of the global INI.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class entPosing;
class krINI;
class proPrototype;

class entPosingFlags {
 public:
  static constexpr u32 kItemCount = 80;
  // Items 0-54 are "POSING_ITEM1".."POSING_ITEM55", 55-69 the resources,
  // 70-79 the enemies.
  static constexpr u32 kFirstResource = 55;
  static constexpr u32 kFirstEnemy = 70;
  static constexpr const char* kFlagSection = "POSING_FLAGS";

  entPosingFlags() = default;
  virtual ~entPosingFlags() = default;

  // The live table, null outside the entity controller's life.
  static entPosingFlags* GetInstance() { return s_pInstance; }
  static void SetInstance(entPosingFlags* flags) { s_pInstance = flags; }

  // "Flag0", "Flag1", ... of [POSING_FLAGS] until the first missing key.
  void LoadFlagNames(krINI* ini);
  // Exactly 80 entries; an item whose section names no known prototype is
  // null (logged when it names one that does not exist).
  void LoadItems(krINI* ini);
  // The section of an item; out is left alone past the last item.
  static void GetItemSection(u32 index, krStringBasic<char>& out);
  // The item's prototype name, "" for an empty entry or an index out of range.
  void GetItemName(u32 index, krStringBasic<char>& out) const;
  const proPrototype* GetItem(u32 index) const { return index < m_aItems.size() ? m_aItems[index] : nullptr; }
  // The placement type an item of the class starts.
  static i32 PlacementTypeOfClass(i32 classId);
  // A free placement of the item, its type by the prototype's class; false
  // (nothing started) for an empty entry or an index out of range.
  bool StartItemPlacement(u32 index, entPosing& posing) const;

  const std::vector<krStringBasic<char>>& GetFlagNames() const { return m_aFlagNames; }

 private:
  std::vector<const proPrototype*> m_aItems;
  std::vector<krStringBasic<char>> m_aFlagNames;

  static inline entPosingFlags* s_pInstance = nullptr;
};
