#include "GameModeController/gmoTechnoTreePanel.h"

#include "GameModeController/gmoInterfacePanel.h"
#include "OverlayWidget/koWidget.h"

void gmoTechnoTreePanel::BuildInterface() {
  m_pTreeRoot = gmoInterfacePanel::FindWidget(kTreeRoot);
  m_pSideRoot = gmoInterfacePanel::FindWidget(kSideRoot);
}

void gmoTechnoTreePanel::Open() {
  for (koWidget* root : {m_pTreeRoot, m_pSideRoot})
    if (root) root->Show(true);
}

void gmoTechnoTreePanel::Close() {
  for (koWidget* root : {m_pTreeRoot, m_pSideRoot})
    if (root) root->Show(false);
}

bool gmoTechnoTreePanel::IsShown() const { return m_pSideRoot && m_pSideRoot->IsVisible(); }
