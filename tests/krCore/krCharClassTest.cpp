#include <gtest/gtest.h>

#include "Core/krCharClass.h"

namespace {

TEST(krCharClassTest, ClassesOfNarrowAndWideCharacters) {
  for (char c : {' ', '\t', '\r', '\n'}) {
    EXPECT_TRUE(krIsBlank(c)) << int(c);
    EXPECT_TRUE(krIsBlank(static_cast<krWChar>(c))) << int(c);
  }
  EXPECT_TRUE(krIsSpaceOrTab(' ') && krIsSpaceOrTab('\t'));
  EXPECT_FALSE(krIsSpaceOrTab('\n') || krIsBlank('\0') || krIsBlank('x'));
  EXPECT_TRUE(krIsDigit('0') && krIsDigit('9') && !krIsDigit('a'));
  EXPECT_TRUE(krIsHexDigit('F') && krIsHexDigit('a') && !krIsHexDigit('g'));
  EXPECT_EQ(krHexDigitValue('7'), 7);
  EXPECT_EQ(krHexDigitValue('c'), 12);
  EXPECT_EQ(krHexDigitValue(u'C'), 12);
  EXPECT_EQ(krHexDigitValue('g'), -1);
  EXPECT_EQ(krHexDigitValue(static_cast<char>(0xC6)), -1);
  // Characters above 0x7F are no class: a char taken as signed is no digit.
  EXPECT_FALSE(krIsDigit(static_cast<char>(0xB2)) || krIsBlank(static_cast<char>(0xA0)));
}

TEST(krCharClassTest, CaseFoldsTheAsciiLettersOnly) {
  EXPECT_EQ(krToUpperAscii('q'), 'Q');
  EXPECT_EQ(krToLowerAscii('Q'), 'q');
  EXPECT_EQ(krToUpperAscii('_'), '_');
  const char eAcute = static_cast<char>(0xE9);
  EXPECT_EQ(krToUpperAscii(eAcute), eAcute);
  EXPECT_EQ(krFoldCase(eAcute), 0xE9u);  // unsigned, so it orders after ASCII
  EXPECT_EQ(krFoldCase(static_cast<krWChar>('K')), static_cast<u32>('k'));
  EXPECT_TRUE(krEqualNoCase('a', static_cast<krWChar>('A')));
  EXPECT_FALSE(krEqualNoCase('a', 'b'));
  // Case-insensitive order puts '_' before the letters, as lower case does.
  EXPECT_LT(krFoldCase('_'), krFoldCase('A'));
}

}  // namespace
