// The technology tree: the game's buildings as a grid of icons, a row per
// domain of city life and a column per stage of technology (the start and
// the six workshops). Each icon's frame tells whether its building stands,
// may be built or is still locked; a click shows the building's
// description, costs and requirements and outlines the icons it requires.
// The grid is data: one "Techno_Tree_<Row>.ini" per domain.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class krINI;
class koWidget;
class proPrototype;
struct koMouseState;

class gmoTechnoTreePanel : public krProcessInstance<gmoTechnoTreePanel> {
 public:
  static constexpr const char* kTreeRoot = "LOW_SUP_DETAIL_TECHNO_TREE";
  static constexpr const char* kSideRoot = "LOW_SUP_DETAIL_TECHNO_CITY";
  static constexpr const char* kGridOrigin = "LOW_SUP_TREETECH_BLACK";
  static constexpr const char* kInfoList = "LOW_SUP_DETAIL_TECHNO_TREE_LISTBOX";
  static constexpr const char* kInfoIcon = "LOW_SUP_DETAIL_TECHNO_TREE_ICON";
  static constexpr const char* kNeedTitle = "LOW_SUP_DETAIL_TECHNO_TREE_ICON_NEED_TITLE";
  static constexpr const char* kHintMessage = "LOW_SUP_DETAIL_TECHNO_TREE_ICON_MSG_CLIC_ICON";
  static constexpr u32 kRows = 7;
  static constexpr u32 kColumns = 7;
  static constexpr u32 kCellIcons = 6;
  static constexpr u32 kNeeds = 4;
  static constexpr f32 kIconSize = 24.f;
  static constexpr const char* kRowNames[kRows] = {"Transport", "Water",  "Food",   "Defense",
                                                   "Social",    "Health", "Leisure"};
  // Column c: the file's section, the header and the workshop it stands
  // for (none for the start).
  static constexpr const char* kSections[kColumns] = {"START",     "CARPENTER", "MASON",   "BLACKSMITH",
                                                      "ARCHITECT", "MECHANIC",  "INGINEER"};
  static constexpr const char* kColumnHeaders[kColumns] = {
      "LOW_SUP_DETAIL_TECHNO_CITY_BEGIN",     "LOW_SUP_DETAIL_TECHNO_CITY_CARPENTER",
      "LOW_SUP_DETAIL_TECHNO_CITY_MASON",     "LOW_SUP_DETAIL_TECHNO_CITY_BLACKSMITH",
      "LOW_SUP_DETAIL_TECHNO_CITY_ARCHITECT", "LOW_SUP_DETAIL_TECHNO_CITY_MECANICIAN",
      "LOW_SUP_DETAIL_TECHNO_CITY_ENGINEER"};
  static constexpr const char* kWorkshops[kColumns] = {nullptr,
                                                       "1_Carpenter_Workshop",
                                                       "4_Mason_Workshop",
                                                       "2_Blacksmith_Workshop",
                                                       "5_Architect_Workshop",
                                                       "3_Mecanician_Workshop",
                                                       "6_Ingeneer_Workshop"};
  static constexpr const char* kRowHeaders[kRows] = {
      "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_TRANSPORT", "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_WATER",
      "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_FOOD",      "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_DEFENSE",
      "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_SOCIAL",    "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_HEALTH",
      "LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_LEISURE"};
  // The icons' frames.
  enum Frame : i32 { kLocked = 2, kAvailable = 4, kBuilt = 5 };

  gmoTechnoTreePanel() : krProcessInstance(this) {}
  gmoTechnoTreePanel(const gmoTechnoTreePanel&) = delete;
  gmoTechnoTreePanel& operator=(const gmoTechnoTreePanel&) = delete;

  void BuildInterface();
  // The prototype names of a cell of a domain file: the keys "Proto0" to
  // "Proto5" in order, up to the first missing or empty one or one that
  // names no prototype.
  static std::vector<std::string> ReadCell(krINI& ini, const char* section,
                                           const std::function<bool(const char*)>& isPrototype);
  // The seven domains read, the workshops bound to their headers and the
  // grid laid out, once.
  void Load();
  bool IsLoaded() const { return m_bLoaded; }
  // A domain file read into its row; a row without a file stays empty.
  void LoadDomain(u32 row, const char* name);
  // Every icon placed in its cell, three to a line.
  void LayOut();
  void Open();
  void Close();
  // The side root's visible flag.
  bool IsShown() const;
  // What a click on an icon or header shows; false for the start column.
  bool ShowPrototype(koWidget* widget);
  // The frame of a prototype's icon now.
  static i32 FrameOf(const proPrototype& prototype);

  const std::vector<koWidget*>& GetCell(u32 row, u32 column) const;
  koWidget* GetColumnHeader(u32 c) const { return c < kColumns ? m_pColumnHeaders[c] : nullptr; }
  koWidget* GetInfoList() const { return m_pInfoList; }
  // The prototype a widget of the grid stands for, null for none.
  const proPrototype* PrototypeOf(const koWidget* widget) const;

  static bool OnIconDown(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  void ClearSelection();
  // The prototype's user id in the grid's list (0 for none).
  i32 IdOf(const proPrototype* prototype);

  koWidget* m_pTreeRoot = nullptr;
  koWidget* m_pSideRoot = nullptr;
  koWidget* m_pOrigin = nullptr;
  koWidget* m_pColumnHeaders[kColumns] = {};
  koWidget* m_pRowHeaders[kRows] = {};
  koWidget* m_pInfoList = nullptr;
  koWidget* m_pInfoIcon = nullptr;
  koWidget* m_pNeedTitle = nullptr;
  koWidget* m_pNeeds[kNeeds] = {};
  koWidget* m_pNeedTitles[kNeeds] = {};
  koWidget* m_pHintMessage = nullptr;
  std::vector<koWidget*> m_grid[kRows][kColumns];
  // The prototypes the widgets' user ids stand for, from 1.
  std::vector<const proPrototype*> m_prototypes;
  bool m_bLoaded = false;
};
