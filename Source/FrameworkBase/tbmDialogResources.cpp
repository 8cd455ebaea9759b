/*
 * Builds three dialog templates in code and registers each under its id. It has to run before a
 * dialog is created from one of them, as tbmRolloutManager does with tbmIDD_PAGE for each page.
 */
#include "FrameworkBase/tbmDialogResources.h"

#include "User32/plUser32Dialog.h"

void tbmRegisterDialogResources() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate controllers;
  controllers.caption = "controllers";
  controllers.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  controllers.exStyle = WS_EX_TOOLWINDOW;
  controllers.cx = 198;
  controllers.cy = 148;
  controllers.fontName = "MS Sans Serif";
  controllers.pointSize = 8;
  // The last four numbers are position and size in dialog units, which scale with the font. The
  // status text spans 137 to 145 and so fits under the tabs, which end at 135, within the height
  // of 148.
  controllers.items = {
      Item{"SysTabControl32", "", tbmIDC_TABS, WS_VISIBLE | WS_TABSTOP | TCS_HOTTRACK, 0, 0, 0, 198, 135},
      Item{"STATIC", "", tbmIDC_STATUS, WS_VISIBLE | SS_LEFT, 0, 7, 137, 184, 8},
  };
  plUser32::RegisterDialogResource(tbmIDD_CONTROLLERS, controllers);

  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.exStyle = WS_EX_STATICEDGE;
  page.cx = 188;
  page.cy = 175;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  plUser32::RegisterDialogResource(tbmIDD_PAGE, page);

  plUser32::DialogTemplate stats;
  stats.caption = "Dialog";
  stats.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME;
  stats.cx = 604;
  stats.cy = 431;
  stats.fontName = "MS Sans Serif";
  stats.pointSize = 8;
  stats.items = {
      Item{"SysTreeView32", "", tbmIDC_SCENE_STATS_TREE, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 565, 266},
      Item{"EDIT", "", tbmIDC_SCENE_STATS_TEXT, WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
           WS_EX_CLIENTEDGE, 4, 276, 566, 133},
  };
  plUser32::RegisterDialogResource(tbmIDD_SCENE_STATS, stats);
}
