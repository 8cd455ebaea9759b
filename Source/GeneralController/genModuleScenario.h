// Scenario packing: rewrites a situation or saved game, in place, into a
// scenario pack that also carries the level's scripts and localisation
// files, an "extract.ini" naming them and, when asked, the 320 x 240 preview
// "game_snap.bmp". Driven by the editor's "Scenario" page and its "Snap"
// preview window.
#pragma once

#include <list>
#include <memory>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "User32/plUser32Types.h"

class kgImageClass;

struct genScenarioFile {
  krString m_name;  // the file name without folders
  krString m_path;  // the full path chosen
  i32 m_category = 1;
};

class genModuleScenario : public wdModuleBase {
 public:
  enum Category : i32 { kScript = 1, kLocalisation = 2 };

  static constexpr i32 kPanelDialog = 721;
  static constexpr i32 kSnapDialog = 722;
  enum Control : i32 {
    kIdcFileList = 7121,
    kIdcAddFile = 7122,
    kIdcRemoveFile = 7123,
    kIdcScript = 7125,
    kIdcLocalisation = 7126,
    kIdcPack = 7127,
    kIdcPreview = 7129,
    kIdcLoadScreen = 7130,
    kIdcSnapClose = 7132,
    kIdcInsertScreen = 7134,
    kIdcMakeScreen = 7135,
    kIdcReset = 7136,
  };
  static constexpr const char* kStaging = "__PackTHtempory";
  static constexpr const char* kSnapFile = "game_snap.bmp";
  static constexpr const char* kShotFile = "tmp.bmp";
  static constexpr i32 kSnapWidth = 320;
  static constexpr i32 kSnapHeight = 240;

  // The trailer mode of the game (interface and floating information
  // hidden while the preview is taken); given by its owner.
  typedef void (*TrailerSwitch)(bool on);
  static void SetTrailerSwitch(TrailerSwitch trailer);

  explicit genModuleScenario(wdControllerBase* controller);
  ~genModuleScenario() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  const char* GetName() const override { return "genModuleScenario"; }

  // The text of "extract.ini" for the file list.
  krString BuildExtractText() const;
  // False, with a log line and the target untouched, when the pack could
  // not be made whole.
  bool PackToScenario(const char* target);
  void ClearStaging();
  void MakeSnapshot();
  // Takes a picture as the new preview: resized to 320 x 240 and saved as
  // "game_snap.bmp".
  bool LoadScreen(const char* path);
  // False when the same path is listed in the category already.
  bool AddFile(const char* path, i32 category);
  // The first file of the current category of that name.
  void RemoveFile(const char* name);
  void ResetFiles();
  void SetCurrentCategory(i32 category);
  void RefreshScenarioFileList();
  void StartSnapshot();
  void ShowPreview();

  static INT_PTR ScenarioPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR SnapPreviewProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  const std::list<genScenarioFile>& GetFiles() const { return m_files; }
  i32 GetCurrentCategory() const { return m_currentCategory; }
  i32 GetSnapshotCountdown() const { return m_snapshotCountdown; }
  HWND GetPanel() const { return m_hPanel; }
  HWND GetPreviewWindow() const { return m_hPreview; }
  const kgImageClass* GetPreview() const { return m_pPreview.get(); }
  bool IsInsertScreen() const;
  void SetInsertScreen(bool on);

 private:
  void OnCommand(HWND dialog, i32 id);
  bool AskFile(krString& out, const char* title, const char* folder, const char* filter, const char* defaultName);
  bool ReloadPreview();

  std::list<genScenarioFile> m_files;
  i32 m_currentCategory = kScript;
  i32 m_snapshotCountdown = -1;
  HWND m_hPanel = nullptr;
  HWND m_hPreview = nullptr;
  std::unique_ptr<kgImageClass> m_pPreview;
  // Without a panel (the game), the "Insert screen" state.
  u8 m_bInsertScreen = 0;
};
