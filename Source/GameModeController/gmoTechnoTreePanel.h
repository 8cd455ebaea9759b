// Not built yet: the grid of the technology tree (its domain files, icons,
// descriptions and requirements); the panel opens and closes its two roots.
#pragma once

class koWidget;

class gmoTechnoTreePanel {
 public:
  static constexpr const char* kTreeRoot = "LOW_SUP_DETAIL_TECHNO_TREE";
  static constexpr const char* kSideRoot = "LOW_SUP_DETAIL_TECHNO_CITY";

  void BuildInterface();
  void Open();
  void Close();
  // The side root's visible flag.
  bool IsShown() const;

 private:
  koWidget* m_pTreeRoot = nullptr;
  koWidget* m_pSideRoot = nullptr;
};
