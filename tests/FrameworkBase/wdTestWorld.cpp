/*
 * Notes the game screen module's load progress at each loading screen refresh.
 */
#include "wdTestWorld.h"

#include "GameModeController/gmoInGameScreenModule.h"

namespace wdTest {

void TestWorld::m_vRefreshLoadingScreen() { m_progress.push_back(gmoInGameScreenModule::GetLoadProgress()); }

}  // namespace wdTest
