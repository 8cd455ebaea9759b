// A window of the in-game interface that shows a text file: the text that
// comes with a level. A plain text file is shown as it is, an INI file
// gives a title ("TITRE") and a text ("DESCRIPTION") in its section
// "TEXT". One is made each time a file is shown; the window is found by
// its widget id, kept process-wide.
#pragma once

#include "Core/krTypes.h"

class koWidget;
struct koMouseState;

class gmoGenericPanel {
 public:
  static constexpr const char* kPanel = "WID_GENERICPANEL";
  static constexpr const char* kTitle = "WID_GP_TITLE";
  static constexpr const char* kText = "LB_GP_TEXT";
  static constexpr const char* kClose = "BUT_GP_CLOSE";
  // The text of a file that cannot be read.
  static constexpr const char* kUnreadable = "Pas d'ouverture de fichier....";

  gmoGenericPanel() { BuildInterface(); }
  virtual ~gmoGenericPanel() = default;

  // Finds the window and binds its close button.
  static void BuildInterface();
  // Shows the window unless it is shown already; hides it when shown.
  static void Show();
  static void Hide();
  // Shows the window with the file's title and text; the text is added
  // under what the list already holds.
  static void ShowFile(const char* path);

 private:
  static bool OnClose(koWidget* widget, i32 code, const koMouseState* mouse);
};
