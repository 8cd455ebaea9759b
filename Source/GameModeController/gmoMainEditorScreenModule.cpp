/*
 * Binds the screen's buttons to state-request callbacks whose target state is a template argument,
 * so a new choice needs a binding here but no handler of its own.
 */
#include "GameModeController/gmoMainEditorScreenModule.h"

#include "GameModeController/gmoGameModeController.h"

bool gmoMainEditorScreenModule::BuildWidgets() {
  BindRoot("MAINEDITORSCREEN");
  BindButton("ME_LANDSCAPE_EDITOR", OnRequestState<gmoSCREEN_STATE_LANDSCAPE_EDITOR>);
  BindButton("ME_SCENARIO_EDITOR", OnRequestState<gmoSCREEN_STATE_SCENARIO_EDITOR>);
  BindButton("ME_UNIT_EDITOR", OnRequestState<gmoSCREEN_STATE_UNIT_EDITOR>);
  BindButton("ME_BACK_MS", OnRequestState<gmoSCREEN_STATE_MORE>);
  return true;
}
