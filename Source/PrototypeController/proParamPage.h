// The editor page of the prototypes' parameters: the rollout "Parameters" of
// the tab "Prototype", with the list of every prototype (the tree registry's,
// then the building registry's, as FindPrototype looks them up) and, below
// it, the chosen prototype's parameter sheet in a property list. An edit in
// the list changes the prototype in place.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "User32/plUser32Dialog.h"
#include "window/kwParamSet.h"

class proPrototype;

class proParamPage {
 public:
  static constexpr i32 kPageDialog = 1201;
  enum : i32 {
    kIdcPrototypes = 12011,
    kIdcSheet = 12012,
  };
  static constexpr const char* kTabName = "Prototype";
  static constexpr const char* kTitle = "Parameters";

  proParamPage() = default;
  ~proParamPage() { Detach(); }
  proParamPage(const proParamPage&) = delete;
  proParamPage& operator=(const proParamPage&) = delete;

  // The page's dialog template, registered under kPageDialog.
  static void RegisterResource();
  // Adds the tab (when the editor has none of that name) and the rollout.
  void AddToEditor();
  // Takes a dialog made from kPageDialog whose user data is this page.
  void Attach(HWND page);
  // Forgets the dialog; the sheet shows nothing any more.
  void Detach();

  // Fills the list again from the registries, keeping the chosen prototype
  // when it is still registered.
  void RefreshList();
  // Shows the sheet of the list's row; false (and an empty sheet) for a row
  // outside the list.
  bool Select(i32 row);

  HWND GetWindow() const { return m_hPage; }
  const proPrototype* GetSelected() const { return m_pSelected; }
  const kwParamSet& GetSheet() const { return m_sheet; }

  static INT_PTR PageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void ShowSheet();

  HWND m_hPage = nullptr;
  kwParamSet m_sheet;
  std::vector<proPrototype*> m_prototypes;  // the list's rows
  proPrototype* m_pSelected = nullptr;
};
