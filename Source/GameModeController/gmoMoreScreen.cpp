/*
 * Turns a press on each bound button into a request for another screen state; the credits too are
 * a state here, not a direct call to the video module.
 */
#include "GameModeController/gmoMoreScreen.h"

#include "GameModeController/gmoGameModeController.h"

bool gmoMoreScreen::BuildWidgets() {
  BindRoot("MORESCREEN");
  BindButton("MS_EDITOR", OnRequestState<gmoSCREEN_STATE_EDITOR_CHOICE>);
  BindButton("MS_WEBFELLOWSHIP", OnRequestState<gmoSCREEN_STATE_WEB>);
  BindButton("MS_CREDIT", OnRequestState<gmoSCREEN_STATE_CREDITS>);
  BindButton("MS_OPTION", OnRequestState<gmoSCREEN_STATE_OPTIONS>);
  BindButton("MS_BACK", OnRequestState<gmoSCREEN_STATE_MAIN_MENU>);
  return true;
}
