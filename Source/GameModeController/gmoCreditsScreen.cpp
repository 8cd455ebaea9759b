/*
 * Binds the credits screen's root and a back button that requests the "more" state.
 */
#include "GameModeController/gmoCreditsScreen.h"

#include "GameModeController/gmoGameModeController.h"

bool gmoCreditsScreen::BuildWidgets() {
  BindRoot("CREDITSSCREEN");
  BindButton("CR_BACK", OnRequestState<gmoSCREEN_STATE_MORE>);
  return true;
}
