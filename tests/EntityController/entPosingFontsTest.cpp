// The placement preview's fonts: taken from the widget manager's font list
// by the names of [POSING_RENDER]; a name the virtual file table does not
// know leaves the engine's font in its place.
#include <gtest/gtest.h>

#include "../krOverlayWidget/koOverlayFixture.h"
#include "Core/krINI.h"
#include "EntityController/entPosing.h"
#include "FrameworkBase/cVirtualTable.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "Plateform/PlateformUtil.h"

namespace {

class entPosingFontsTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
  }
  void TearDown() override {
    SetPlacementFont(plfFONT_TEXT, nullptr);
    SetPlacementFont(plfFONT_LARGE, nullptr);
    g_pVirtualTable = m_oldTable;
    koOverlayFixture::TearDown();
  }

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
};

TEST_F(entPosingFontsTest, ThePreviewTakesItsFontsFromTheWidgetsList) {
  krString key;
  cVirtualTable::MakeKey(key, "debug.fnt");
  m_table.Insert(key, krString(WENDREL_SAMPLE_DATA "/debug.fnt"));
  krINI ini;
  ini.LoadFromText(krString("[POSING_RENDER]\nFontName = debug.fnt\nLargeFontName = nowhere.fnt\n"), false);
  const kgFontDx* stand = GetPlacementFont(plfFONT_LARGE);
  entPosing::LoadRenderFonts(&ini);
  koFontList* fonts = m_manager->GetFontList();
  const kgFontDx* text = GetPlacementFont(plfFONT_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text, stand);
  EXPECT_EQ(text, fonts->GetFont(fonts->GetFontIndex(WENDREL_SAMPLE_DATA "/debug.fnt", koFontList::kGlyphTextureSize)));
  EXPECT_EQ(GetPlacementFont(plfFONT_LARGE), stand) << "the unknown large font leaves the engine's";
}

}  // namespace
