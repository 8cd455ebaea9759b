/*
 * Checks the text a matrix appends to a string, and the values page settings start with.
 */
#include <gtest/gtest.h>

#include "Core/krStringBasic.h"
#include "Math/kgTexturePageSettings.h"
#include "Math/kmMatrix4.h"

TEST(kmMatrix4, TextForm) {
  krString text("M=");
  kmMatrix4 m;
  // Appending keeps the "M=" already there; the matrix text brings its own leading newline.
  m.AppendToString(&text);
  EXPECT_STREQ(text.GetText(), "M=\n1,0,0,0,\n0,1,0,0,\n0,0,1,0,\n0,0,0,1,\n");

  krString other;
  // The translation lands in the fourth row, and 1e10 comes out as 1e+10.
  m.SetTranslationMatrix({0.5f, -2.f, 1e10f});
  m.AppendToString(&other);
  EXPECT_STREQ(other.GetText(), "\n1,0,0,0,\n0,1,0,0,\n0,0,1,0,\n0.5,-2,1e+10,1,\n");
}

TEST(kgTexturePageSettings, Defaults) {
  kgTexturePageSettings s;
  EXPECT_TRUE(s.m_name.IsEmpty());
  EXPECT_EQ(s.m_colorType, 10);
  EXPECT_EQ(s.m_pageSize, 1024u);
  s.m_name = "../Data/OverlayTexturePage.dat";
  s.m_colorType = 27;
  EXPECT_STREQ(s.m_name.GetText(), "../Data/OverlayTexturePage.dat");
}
