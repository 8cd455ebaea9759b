/*
 * Pins down the text, stored length and capacity that the narrow krString and the wide krWString
 * show after storage changes, editing, formatting, scanning, conversion and hashing. W builds
 * zero-terminated wide input from a literal and U turns a wide result back for comparing, while
 * LogCapture records the reports of refused calls. A string without storage, one with storage but
 * no text, and a null pointer are tested separately, since several functions treat them
 * differently.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "Core/krMem.h"
#include "Core/krStringBasic.h"
#include "Core/krStringUtf8.h"
#include "krCore/krStringTestSupport.h"

using krStringTest::LogCapture;
using krStringTest::U;
using krStringTest::W;

namespace {

// Built from the stored length, so a length that disagrees with the text makes the comparison
// fail.
std::string Str(const krString& s) { return std::string(s.GetText(), s.GetLength()); }

}  // namespace

// ---------------------------------------------------------------------------
// Storage

TEST(krString, ReserveFollowsTheCapacityRule) {
  // n counts characters and the capacities count bytes, hence the doubled wide column. The
  // smallest block has 16 characters and larger ones are powers of two: 16 still fits, 17 takes 32
  // and 1025 takes 2048.
  struct Case {
    u32 n;
    u32 narrowBytes;
    u32 wideBytes;
  };
  for (Case c : {Case{0, 16, 32}, Case{1, 16, 32}, Case{15, 16, 32}, Case{16, 16, 32}, Case{17, 32, 64},
                 Case{1000, 1024, 2048}, Case{1024, 1024, 2048}, Case{1025, 2048, 4096}}) {
    krString s;
    ASSERT_TRUE(s.Reserve(c.n));
    EXPECT_EQ(s.GetCapacity(), c.narrowBytes) << c.n;
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetData()[0], 0);
    krWString w;
    ASSERT_TRUE(w.Reserve(c.n));
    EXPECT_EQ(w.GetCapacity(), c.wideBytes) << c.n;
  }
}

TEST(krString, GrowingKeepsTheTextAndSmallerRequestsKeepTheBlock) {
  krString s("abcdefghij");
  const char* before = s.GetData();
  // 12 fits the 16-byte block, so pointers into it stay good; 300 needs a 512-byte block and the
  // text has to be carried over.
  ASSERT_TRUE(s.Reserve(12));
  EXPECT_EQ(s.GetData(), before);
  ASSERT_TRUE(s.Reserve(300));
  EXPECT_EQ(s.GetCapacity(), 512u);
  EXPECT_EQ(Str(s), "abcdefghij");
  EXPECT_EQ(s.GetLength(), 10u);
}

TEST(krString, StorageComesFromTheStringCategories) {
  krMem* mem = krMem::Instance();
  // Only differences from these starting counts are compared, because other strings may be alive
  // in the process.
  u32 narrow = mem->GetCategoryCount(krMEMCAT_STRINGS);
  u32 wide = mem->GetCategoryCount(krMEMCAT_UNICODE);
  {
    krString s("text");
    krWString w(W(u"text").data());
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STRINGS), narrow + 1);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_UNICODE), wide + 1);
    krString empty;
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STRINGS), narrow + 1);
  }
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_STRINGS), narrow);
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_UNICODE), wide);
}

TEST(krString, ReleaseEmptiesTheString) {
  krString s("abc");
  s.Release();
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_STREQ(s.GetText(), "");
}

// ---------------------------------------------------------------------------
// Assignment

TEST(krString, AssignCopiesTextsAndKeepsTheOldTextForNull) {
  krString s;
  // Null succeeds and changes nothing, so it cannot be used to clear a string. An empty text does
  // clear it, and gives a string without storage its first 16-byte block.
  EXPECT_TRUE(s.Assign(nullptr));
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_TRUE(s.Assign(""));
  ASSERT_NE(s.GetData(), nullptr);
  EXPECT_EQ(s.GetCapacity(), 16u);
  EXPECT_EQ(s.GetLength(), 0u);

  s.Assign("hello");
  EXPECT_TRUE(s.Assign(nullptr));
  EXPECT_EQ(Str(s), "hello");
  s.Assign("");
  EXPECT_EQ(Str(s), "");
  EXPECT_EQ(s.GetCapacity(), 16u);
}

TEST(krString, AssigningAnEmptyStringOrItselfChangesNothing) {
  krString s("kept");
  krString empty;
  krString emptyWithStorage("");
  // Assignment from an empty string keeps the target, with or without storage in the source; to
  // clear a string, use Assign("") or Release.
  s = empty;
  EXPECT_EQ(Str(s), "kept");
  s = emptyWithStorage;
  EXPECT_EQ(Str(s), "kept");
  krString& alias = s;
  s = alias;
  EXPECT_EQ(Str(s), "kept");
  s = krString("other");  // a move takes the source over
  EXPECT_EQ(Str(s), "other");
  krString copy(s);
  EXPECT_EQ(Str(copy), "other");
  EXPECT_NE(copy.GetData(), s.GetData());

  krWString w(W(u"wide").data());
  krWString wEmpty;
  w = wEmpty;
  EXPECT_EQ(U(w), u"wide");
}

TEST(krString, AppendingGrowsAndHandlesItsOwnText) {
  krString s("ab");
  s.Append(krString("cd"));
  s.AppendText("ef");
  s.AppendChar('g');
  EXPECT_EQ(Str(s), "abcdefg");
  s.Append(krString());
  s.AppendText(nullptr);
  EXPECT_EQ(Str(s), "abcdefg");

  // The first copied character overwrites the terminator of the source, which is the same block,
  // so the copy has to go by the length of 7 and not look for the end.
  s.Append(s);
  EXPECT_EQ(Str(s), "abcdefgabcdefg");
  // 14 + 7 characters and the terminator exceed 16 bytes. The argument points into the old block,
  // which must stay readable until the tail is copied.
  s.AppendText(s.GetData() + 7);  // its own tail, while the block grows to 32
  EXPECT_EQ(Str(s), "abcdefgabcdefgabcdefg");
  EXPECT_EQ(s.GetLength(), 21u);

  krString big;
  for (int i = 0; i < 100; ++i) big.AppendChar(static_cast<char>('0' + i % 10));
  EXPECT_EQ(big.GetLength(), 100u);
  EXPECT_EQ(big.GetCapacity(), 128u);
  EXPECT_EQ(big[99], '9');
}

TEST(krString, RangesTruncationErasureAndInsertion) {
  krString source("0123456789");
  krString s;
  // The range takes the first index and leaves out the second, so 2 to 5 gives three characters.
  // An equal pair clears the target, unlike assignment from an empty string.
  s.AssignRange(source, 2, 5);
  EXPECT_EQ(Str(s), "234");
  s.AssignRange(source, 8, 50);  // clamped to the source
  EXPECT_EQ(Str(s), "89");
  s.AssignRange(source, 4, 4);
  EXPECT_EQ(Str(s), "");
  s.AssignRange(source, 0, 10);
  s.AssignRange(s, 3, 6);  // from itself
  EXPECT_EQ(Str(s), "345");

  s.Assign("abcdef");
  s.Truncate(10);  // beyond the length: nothing
  EXPECT_EQ(Str(s), "abcdef");
  s.Truncate(3);
  EXPECT_EQ(Str(s), "abc");
  krString none;
  none.Truncate(0);
  none.Truncate(5);
  EXPECT_EQ(none.GetData(), nullptr);

  s.Assign("abcdef");
  // Erase answers the new length: 6 - 2 = 4. A count past the end is cut to what is left, and a
  // start past the end removes nothing and answers the unchanged 2.
  EXPECT_EQ(s.Erase(1, 2), 4u);
  EXPECT_EQ(Str(s), "adef");
  EXPECT_EQ(s.Erase(2, 100), 2u);
  EXPECT_EQ(Str(s), "ad");
  EXPECT_EQ(s.Erase(5, 1), 2u);

  s.Assign("path/to/file");
  // Erasing one character and inserting one at the same index restores the length, so i and the
  // loop bound stay right.
  for (u32 i = 0; i < s.GetLength(); ++i) {
    if (s[i] == '/') {
      s.Erase(i, 1);
      s.InsertChar('\\', i);
    }
  }
  EXPECT_EQ(Str(s), "path\\to\\file");
  s.InsertChar('!', 999);
  s.InsertChar('>', 0);
  EXPECT_EQ(Str(s), ">path\\to\\file!");

  krWString w(W(u"0123456789").data());
  krWString part;
  part.AssignRange(w, 7, 10);
  EXPECT_EQ(U(part), u"789");
}

// ---------------------------------------------------------------------------
// Formatting

TEST(krString, SprintfReplacesTheTextAndAnswersTheCount) {
  LogCapture log;
  krString s("old");
  EXPECT_EQ(s.Sprintf("%s-%03d-%.2f", "x", 7, 1.5), 10);
  EXPECT_EQ(Str(s), "x-007-1.50");
  EXPECT_EQ(s.Sprintf("%s", ""), 0);
  EXPECT_EQ(Str(s), "");
  s.Assign("self");
  // The arguments point into the text being replaced, so the result has to be complete before the
  // string is touched.
  s.Sprintf("%s+%s", s.GetText(), s.GetText());
  EXPECT_EQ(Str(s), "self+self");
  EXPECT_TRUE(log.Reports().empty());
}

TEST(krString, SprintfOverflowIsReportedAndLeavesTheString) {
  LogCapture log;
  std::string exact(1024, 'a');
  krString s("before");
  // 1024 characters are the most that is accepted. One more still answers the full count, 1025, so
  // a positive answer does not prove that the text was stored.
  EXPECT_EQ(s.Sprintf("%s", exact.c_str()), 1024);
  EXPECT_EQ(s.GetLength(), 1024u);
  EXPECT_TRUE(log.Reports().empty());

  s.Assign("before");
  EXPECT_EQ(s.Sprintf("%s!", exact.c_str()), 1025);
  EXPECT_EQ(Str(s), "before");
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0].id, krLOG_STRING_PRINTF);
  EXPECT_EQ(log.Reports()[0].channel, "Unregistered error");
  EXPECT_EQ(log.Reports()[0].message, "Sprintf overflow");

  krWString w(W(u"before").data());
  std::vector<krWChar> longWide(1100, 'w');
  longWide.push_back(0);
  EXPECT_EQ(w.Sprintf(W(u"%s").data(), longWide.data()), 1100);
  EXPECT_EQ(U(w), u"before");
  ASSERT_EQ(log.Reports().size(), 2u);
  EXPECT_EQ(log.Reports()[1].message, "Sprintf overflow");
}

TEST(krString, WideSprintfTakesWideTextsForPercentS) {
  struct Case {
    const char16_t* format;
    std::u16string expected;
  };
  auto wide = W(u"wide");
  krWString w;
  // One argument list serves every case; each format picks what it needs.
  w.Sprintf(W(u"[%s|%ls|%hs|%S]").data(), wide.data(), wide.data(), "narrow", "narrow");
  EXPECT_EQ(U(w), u"[wide|wide|narrow|narrow]");
  w.Sprintf(W(u"%5s|%-5s|%.2s|%s").data(), wide.data(), wide.data(), wide.data(), static_cast<const krWChar*>(nullptr));
  EXPECT_EQ(U(w), u" wide|wide |wi|(null)");
  w.Sprintf(W(u"%c%c%hc%C|%3c|").data(), 0xE9, 'b', 'c', 'd', 'e');
  EXPECT_EQ(U(w), u"\u00E9bcd|  e|");
  // %hd keeps the low 16 bits of its argument: 70000 - 65536 = 4464.
  w.Sprintf(W(u"%d %i %u %x %X %o %05d %-4d| %+d %ld %lld %hd").data(), -12, 34, 56u, 255u, 255u, 8u, 42, 7, 5,
            123456789012L, -5LL, 70000);
  EXPECT_EQ(U(w), u"-12 34 56 ff FF 10 00042 7   | +5 123456789012 -5 4464");
  // Each * takes its number from the arguments, first width 4 for 9, then precision 1 for 2.25.
  // That value is an exact tie in binary and goes to the even digit, 2.2.
  w.Sprintf(W(u"%.3f %e %g %*d %.*f %%").data(), 3.14159, 1500.0, 0.25, 4, 9, 1, 2.25);
  EXPECT_EQ(U(w), u"3.142 1.500000e+03 0.25    9 2.2 %");
  EXPECT_EQ(w.Sprintf(W(u"%I64d %zu").data(), 1LL << 40, static_cast<size_t>(3)), 15);
  EXPECT_EQ(U(w), u"1099511627776 3");
  // Units above 0x7F pass unchanged.
  auto accented = W(u"\u00E9t\u00E9 \u20AC");
  w.Sprintf(W(u"<%s> \u00E0").data(), accented.data());
  EXPECT_EQ(U(w), u"<\u00E9t\u00E9 \u20AC> \u00E0");
}

TEST(krString, VSPrintfIsBoundedAndAnswersTheFullCount) {
  auto narrow = [](char* buffer, u32 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    i32 n = krString::VSPrintf(buffer, size, format, args);
    va_end(args);
    return n;
  };
  auto wide = [](krWChar* buffer, u32 size, const krWChar* format, ...) {
    va_list args;
    va_start(args, format);
    i32 n = krWString::VSPrintf(buffer, size, format, args);
    va_end(args);
    return n;
  };
  char small[6];
  std::memset(small, 'x', sizeof(small));
  // The size includes the terminator, so 5 leaves room for abcd; the answer is still the 8 the
  // text needs. The sixth element keeps its x to show that nothing is written beyond the given
  // size.
  EXPECT_EQ(narrow(small, 5, "%s", "abcdefgh"), 8);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(small[5], 'x');
  krWChar wsmall[6];
  std::fill(wsmall, wsmall + 6, 'x');
  auto text = W(u"abcdefgh");
  EXPECT_EQ(wide(wsmall, 5, W(u"%s").data(), text.data()), 8);
  EXPECT_EQ(wsmall[3], 'd');
  EXPECT_EQ(wsmall[4], 0);
  EXPECT_EQ(wsmall[5], 'x');
  // With no buffer and size 0 the call only measures.
  EXPECT_EQ(wide(nullptr, 0, W(u"%d").data(), 12345), 5);
}

// ---------------------------------------------------------------------------
// Byte order

TEST(krString, MakeIntelByteOrderSwapsWideUnitsAndReportsFor8Bit) {
  LogCapture log;
  krWString w;
  // Each unit has its two bytes exchanged: 0x4100 becomes 0x0041, the letter A, and 0x3412 becomes
  // 0x1234. The final 0 is the same either way and still ends the text.
  auto big = std::vector<krWChar>{0x4100, 0xE900, 0x3412, 0};
  w.Assign(big.data());
  w.MakeIntelByteOrder();
  EXPECT_EQ(U(w), u"A\u00E9\u1234");

  krString s("abc");
  s.MakeIntelByteOrder();
  EXPECT_EQ(Str(s), "abc");
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0].id, krLOG_FAILED);
  EXPECT_EQ(log.Reports()[0].message, "MakeIntelByteOrder not defined");
}

// ---------------------------------------------------------------------------
// Character functions

TEST(krString, CharacterFunctions) {
  EXPECT_EQ(krString::StrLen("abc"), 3u);
  EXPECT_EQ(krWString::StrLen(W(u"abcd").data()), 4u);

  EXPECT_EQ(krString::StrICmp("Hello", "hELLO"), 0);
  EXPECT_LT(krString::StrICmp("abc", "ABD"), 0);
  EXPECT_GT(krString::StrICmp("b", "A"), 0);
  EXPECT_LT(krString::StrICmp("_", "A"), 0);  // letters compare as lower case ('_' lies between)
  EXPECT_GT(krString::StrICmp("b", "_"), 0);
  EXPECT_LT(krString::StrICmp("ab", "abc"), 0);
  EXPECT_GT(krString::StrICmp("\xE9", "z"), 0);  // bytes are unsigned
  // Two nulls compare equal here, and null differs from an empty text. StrEqual below answers
  // false for two nulls, so the two functions cannot stand in for each other.
  EXPECT_EQ(krString::StrICmp(nullptr, nullptr), 0);
  EXPECT_NE(krString::StrICmp(nullptr, ""), 0);
  EXPECT_NE(krString::StrICmp("", nullptr), 0);
  EXPECT_EQ(krWString::StrICmp(W(u"MiXeD\u00C9").data(), W(u"mixed\u00C9").data()), 0);
  EXPECT_NE(krWString::StrICmp(W(u"\u00C9").data(), W(u"\u00E9").data()), 0);

  const char* text = "a,b,c";
  EXPECT_EQ(krString::StrChr(text, ','), text + 1);
  EXPECT_EQ(krString::StrChr(text, 'z'), nullptr);
  EXPECT_EQ(krString::StrStr(text, "b,c"), text + 2);
  EXPECT_EQ(krString::StrStr(text, "bc"), nullptr);
  auto wtext = W(u"x=\u00E9y");
  EXPECT_EQ(krWString::StrChr(wtext.data(), krWChar(0xE9)), wtext.data() + 2);
  EXPECT_EQ(krWString::StrStr(wtext.data(), W(u"\u00E9y").data()), wtext.data() + 2);

  char buffer[8];
  std::memset(buffer, 'x', sizeof(buffer));
  // The rest of the count is filled with zeros: two letters, three zeros, and the sixth byte
  // untouched.
  krString::StrNCpy(buffer, "ab", 5);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0x", 6));
  EXPECT_STREQ(krString::StrCpy(buffer, "copy"), "copy");

  char upper[5];
  krString::CopyToUpper("abc\xE9xyz", upper, sizeof(upper));
  EXPECT_STREQ(upper, "ABC\xE9");

  EXPECT_TRUE(krString::StrEqual("a", "a"));
  EXPECT_FALSE(krString::StrEqual("a", "A"));
  EXPECT_FALSE(krString::StrEqual(nullptr, nullptr));
  for (char c : std::string("\"*/:<>?\\|")) EXPECT_FALSE(krString::IsValidFileNameChar(c)) << c;
  for (char c : std::string("aZ0._- ()\xE9")) EXPECT_TRUE(krString::IsValidFileNameChar(c)) << c;
}

TEST(krString, CaseChangesAndNoCaseComparisons) {
  krString s("Abc-\xC9z");
  s.ToUpper();
  EXPECT_EQ(Str(s), "ABC-\xC9Z");
  s.ToLower();
  EXPECT_EQ(Str(s), "abc-\xC9z");
  krString none;
  none.ToUpper();
  EXPECT_EQ(none.GetData(), nullptr);

  krString name("WENDREL.exe");
  EXPECT_TRUE(name.EqualsNoCase("wendrel.EXE"));
  EXPECT_FALSE(name.EqualsNoCase("wendrel"));
  EXPECT_FALSE(name.EqualsNoCase(nullptr));
  // A string without storage compares like a null pointer: equal to null, yet not to an empty
  // text. IsLessNoCase answers false when either side is null.
  EXPECT_TRUE(none.EqualsNoCase(nullptr));
  EXPECT_FALSE(none.EqualsNoCase(""));
  EXPECT_TRUE(krString("abc").IsLessNoCase("ABD"));
  EXPECT_FALSE(krString("abd").IsLessNoCase("ABC"));
  EXPECT_FALSE(none.IsLessNoCase("a"));
  EXPECT_FALSE(name.IsLessNoCase(nullptr));
}

// ---------------------------------------------------------------------------
// Text functions

TEST(krString, TrimmingAndUnquoting) {
  struct Case {
    const char* text;
    void (krString::*op)();
    const char* expected;
  };
  // TrimRight removes blanks and tabs and stops at a line end; TrimTrailingWhitespace takes line
  // ends too. Unquote acts only on an opening quote and then drops the last character whatever it
  // is, so "abc becomes ab. RemoveBlankLines counts a line of blanks and tabs as blank, but one
  // holding a carriage return as text.
  for (Case c : {
           Case{" \t x y \t", &krString::TrimLeft, "x y \t"},
           Case{" x y \t \r\n", &krString::TrimRight, " x y \t \r\n"},
           Case{" x y \t ", &krString::TrimRight, " x y"},
           Case{"x \t\r\n \n", &krString::TrimTrailingWhitespace, "x"},
           Case{"   ", &krString::TrimLeft, ""},
           Case{"\"abc\"", &krString::Unquote, "abc"},
           Case{"\"abc", &krString::Unquote, "ab"},
           Case{"abc\"", &krString::Unquote, "abc\""},
           Case{"\"", &krString::Unquote, ""},
           Case{"a\n  \t\nb\n\n\t\nc \n", &krString::RemoveBlankLines, "a\nb\nc \n"},
           Case{"\n \nx\n  ", &krString::RemoveBlankLines, "x\n"},
           Case{"a\r\n\r\nb", &krString::RemoveBlankLines, "a\r\n\r\nb"},
       }) {
    krString s(c.text);
    (s.*c.op)();
    EXPECT_EQ(Str(s), c.expected) << c.text;
    EXPECT_EQ(s.GetLength(), std::strlen(c.expected));
  }
}

TEST(krString, StripComments) {
  struct Case {
    const char* text;
    const char* opener;
    const char* expected;
  };
  // Quotes shield the ; opener, so "a;b" survives and the later ; cuts. They do not shield //,
  // where "q//q" is cut after "q. The line end stays, and with it a carriage return, as the # case
  // shows.
  for (Case c : {
           Case{"x // y\nz", "//", "x \nz"},
           Case{"a//b//c\n//d\ne//", "//", "a\n\ne"},
           Case{"\"q//q\" // c", "//", "\"q"},
           Case{"key = \"a;b\" ; note", ";", "key = \"a;b\" "},
           Case{"a;b", ";", "a"},
           Case{"a\n;b", ";", "a\n;b"},
           Case{"a \"b\nc;d", ";", "a \"b\nc;d"},
           Case{"v=1 # x;y\r\nw", "#", "v=1 \r\nw"},
       }) {
    krString s(c.text);
    s.StripComments(c.opener);
    EXPECT_EQ(Str(s), c.expected) << c.text;
    EXPECT_EQ(s.GetLength(), std::strlen(c.expected));
  }
  krString s("a;b");
  s.StripSemicolonComments();
  EXPECT_EQ(Str(s), "a");
}

TEST(krString, CountingWordsAndLines) {
  // The argument is the index to count from. A last line counts without its newline, and a final
  // newline opens no further line. Index 2 of a\nb\nc stands on b, which leaves two; an index past
  // the end leaves none.
  EXPECT_EQ(krString("a\nb").CountLines(0), 2u);
  EXPECT_EQ(krString("a\n").CountLines(0), 1u);
  EXPECT_EQ(krString("").CountLines(0), 0u);
  EXPECT_EQ(krString().CountLines(0), 0u);
  EXPECT_EQ(krString("\n\nx").CountLines(0), 3u);
  EXPECT_EQ(krString("a\nb\nc").CountLines(2), 2u);
  EXPECT_EQ(krString("a\nb").CountLines(9), 0u);

  EXPECT_EQ(krString("  one two\tthree\r\nfour ").CountWords(0), 4u);
  EXPECT_EQ(krString("one two").CountWords(2), 2u);
  EXPECT_EQ(krString(" \t ").CountWords(0), 0u);
}

TEST(krString, ScanningNumbersAndWords) {
  struct Case {
    const char* text;
    u32 from;
    u32 afterInteger;
    u32 afterReal;
  };
  // From -12.5e3 the integer scan takes -12 and stops at 3; the real scan goes on through .5 and
  // stops at the e, at 5. A leading plus is not taken, and a start beyond the text stays where it
  // is.
  for (Case c : {Case{"-12.5e3", 0, 3, 5}, Case{"42abc", 0, 2, 2}, Case{"x-7", 1, 3, 3}, Case{"3.", 0, 1, 2},
                 Case{"+5", 0, 0, 0}, Case{"12", 5, 5, 5}}) {
    krString s(c.text);
    u32 p = c.from;
    s.SkipInteger(p);
    EXPECT_EQ(p, c.afterInteger) << c.text;
    p = c.from;
    s.SkipReal(p);
    EXPECT_EQ(p, c.afterReal) << c.text;
  }

  krString line("  first \t second\r\n");
  u32 p = 0;
  // True means that text is left at the new position. The word first ends at 7, and the next lies
  // from 10 up to, not including, 16. Carriage return and line feed count as blanks, so skipping
  // from 16 reaches the end and answers false.
  EXPECT_TRUE(line.SkipBlanks(p));
  EXPECT_EQ(p, 2u);
  EXPECT_TRUE(line.SkipNonBlanks(p));
  EXPECT_EQ(p, 7u);
  u32 start = p, end = 0;
  EXPECT_TRUE(line.FindWordBounds(start, end));
  EXPECT_EQ(start, 10u);
  EXPECT_EQ(end, 16u);
  p = end;
  EXPECT_FALSE(line.SkipBlanks(p));
  EXPECT_EQ(p, line.GetLength());
  start = 16;
  EXPECT_FALSE(line.FindWordBounds(start, end));
  p = 0;
  EXPECT_FALSE(krString("ab").SkipNonBlanks(p));
  EXPECT_EQ(p, 2u);

  // ReadWord moves p past each word and writes its target only on success, so the last word
  // survives the failing call.
  krString word("unchanged");
  p = 0;
  EXPECT_TRUE(word.ReadWord(line, p));
  EXPECT_EQ(Str(word), "first");
  EXPECT_TRUE(word.ReadWord(line, p));
  EXPECT_EQ(Str(word), "second");
  EXPECT_FALSE(word.ReadWord(line, p));
  EXPECT_EQ(Str(word), "second");
}

TEST(krString, ReadTokenSplitsAtTheSeparator) {
  krString source("a,,bc,d");
  krString token("x");
  // p moves past each separator: 2, 3, 6, then the end at 7. The doubled comma gives an empty
  // token, but a comma at the very end gives none, because p already equals the length.
  u32 p = 0;
  std::vector<std::string> tokens;
  while (token.ReadToken(source, p, ',')) tokens.push_back(Str(token));
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "bc", "d"}));
  EXPECT_EQ(p, source.GetLength());
  krString trailing("a,");
  p = 0;
  EXPECT_TRUE(token.ReadToken(trailing, p, ','));
  EXPECT_EQ(p, 2u);
  EXPECT_FALSE(token.ReadToken(trailing, p, ','));
}

TEST(krString, NumberTextTests) {
  struct Case {
    const char* text;
    bool hex;
    bool integer;
    bool real;
  };
  // These check characters and do not parse. Signs may stand inside an integer text, so -12+3
  // passes, and an empty text passes for want of a bad character. The hex form needs a leading 0
  // and a hex digit in the third place; 0z1f and 012 show that the second character need not be an
  // x.
  for (Case c : {Case{"0x1F", true, false, false}, Case{"0z1f", true, false, false}, Case{"0x", false, false, false},
                 Case{"0x1G", false, false, false}, Case{"1x12", false, false, false}, Case{"-12+3", false, true, true},
                 Case{"1.5", false, false, true}, Case{"", false, true, true}, Case{"012", true, true, true},
                 Case{"1e5", false, false, false}}) {
    krString s(c.text);
    EXPECT_EQ(s.IsHexNumber(), c.hex) << c.text;
    EXPECT_EQ(s.IsIntegerText(), c.integer) << c.text;
    EXPECT_EQ(s.IsRealText(), c.real) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Conversions, number suffix, hash

TEST(krString, ConversionsBetweenWidths) {
  krWString w(W(u"A\u00E9\u20AC").data());
  // Narrowing keeps the low byte of each unit, so 0x20AC becomes 0xAC. Widening treats the byte as
  // unsigned, so 0xE9 becomes 0x00E9.
  krString n = UnicodeToString(w);
  EXPECT_EQ(Str(n), "A\xE9\xAC");

  krWString back = StringToUnicode(krString("A\xE9"));
  EXPECT_EQ(U(back), u"A\u00E9");
  krWString into(W(u"previous text").data());
  StringToUnicodeInto(krString("ab"), into);
  EXPECT_EQ(U(into), u"ab");
  // An empty source clears the target here, unlike plain assignment.
  StringToUnicodeInto(krString(), into);
  EXPECT_EQ(into.GetLength(), 0u);
  EXPECT_EQ(UnicodeToString(krWString()).GetData(), nullptr);

  // 4000000000 is above the largest signed 32-bit value, so a signed format would print it
  // negative.
  EXPECT_EQ(Str(krStringPlusUnsigned(krString("Unit"), 4000000000u)), "Unit4000000000");
  EXPECT_EQ(Str(krStringPlusUnsigned(krString(), 0)), "0");
}

// Narrow literals are compiled as Windows-1252: the UTF-8 bytes are written
// as escapes.
TEST(krString, Utf8AndUtf16ConvertBothWays) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  // U+1F3F0 takes four UTF-8 bytes and two UTF-16 units, 0xD83C and 0xDFF0; U+10FFFF is the
  // highest code point. The French literal is split because the a of ais is a hex digit and would
  // join the escape before it.
  const Case cases[] = {
      {"", u""},
      {"Ville", u"Ville"},
      {"Fran\xC3\xA7"
       "ais \xE2\x82\xAC",
       u"Fran\u00E7ais \u20AC"},
      {"\xF0\x9F\x8F\xB0!", u"\U0001F3F0!"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U(Utf8ToUnicode(c.utf8)), c.utf16) << c.utf8;
    EXPECT_EQ(Str(UnicodeToUtf8(krWString(W(c.utf16.c_str()).data()))), c.utf8) << c.utf8;
  }
  EXPECT_EQ(Utf8ToUnicode(nullptr).GetLength(), 0u);
}

TEST(krString, MalformedUtf8AndLoneSurrogatesBecomeTheReplacementCharacter) {
  // Each byte that cannot be used gives one U+FFFD and reading goes on with the next byte: 0xE2
  // 0x82 before z gives two, and z is kept.
  const struct {
    const char* utf8;
    std::u16string utf16;
  } bad[] = {
      {"a\x80z", u"a\uFFFDz"},                            // a stray continuation byte
      {"a\xC3", u"a\uFFFD"},                              // cut at the text's end
      {"\xE2\x82z", u"\uFFFD\uFFFDz"},                    // cut before a plain byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : bad) EXPECT_EQ(U(Utf8ToUnicode(c.utf8)), c.utf16) << c.utf8;

  // Each lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8. A high one at the end of the
  // text must not take the terminator for its partner.
  const krWChar lone[] = {'a', 0xD800, 'b', 0xDC00, 0};
  EXPECT_EQ(Str(UnicodeToUtf8(krWString(lone))),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  const krWChar highAtEnd[] = {0xD83C, 0};
  EXPECT_EQ(Str(UnicodeToUtf8(krWString(highAtEnd))), "\xEF\xBF\xBD");
}

TEST(krString, CopyStringRangeAssignsEachString) {
  krString from[3] = {krString("a"), krString(), krString("c")};
  krString to[3] = {krString("x"), krString("y"), krString("z")};
  EXPECT_EQ(CopyStringRange(from, from + 3, to), to + 3);
  EXPECT_EQ(Str(to[0]), "a");
  EXPECT_EQ(Str(to[1]), "y");  // an empty source leaves its target
  EXPECT_EQ(Str(to[2]), "c");
}

// The in-memory maps' hash: names equal without regard to case hash alike,
// and a data folder's worth of similar names spread over distinct values.
TEST(krString, NoCaseHashAgreesWithEqualityAndSpreadsNames) {
  EXPECT_EQ(krStringHashNoCase()(krString("..\\Data\\Mesh\\Stone.TGA")),
            krStringHashNoCase()(krString("..\\data\\mesh\\stone.tga")));
  EXPECT_NE(krStringHashNoCase()(krString("stone.tga")), krStringHashNoCase()(krString("stone.tgb")));
  std::set<size_t> values;
  char name[64];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(name, sizeof(name), "..\\data\\many\\f%03d\\file%05d.ini", i / 100, i);
    values.insert(krStringHashNoCase()(krString(name)));
  }
  // Of 20000 names that differ only in digits, at most ten may be lost to equal hashes.
  EXPECT_GE(values.size(), 19990u);
}

TEST(krString, HashOfKeys) {
  EXPECT_EQ(krStringHash::Hash(nullptr), 0u);
  EXPECT_EQ(krStringHash()(krString()), 0u);
  // Each step doubles the hash and xors in the next byte: for ab, 0x61 * 2 = 0xC2, and 0xC2 ^ 0x62
  // = 0xA0. For 0xE9 and a, the doubling wraps to 0xFFFFFFD2 and the result is 0xFFFFFFB3.
  EXPECT_EQ(krStringHash()(krString("a")), 0x61u);
  EXPECT_EQ(krStringHash()(krString("ab")), (0x61u * 2) ^ 0x62u);
  EXPECT_EQ(krStringHash()(krString("\xE9")), 0xFFFFFFE9u);  // bytes are sign-extended
  EXPECT_EQ(krStringHash()(krString("\xE9"
                                    "a")),
            (0xFFFFFFE9u * 2) ^ 0x61u);
  // With 36 characters the first ones are shifted out of the 32 bits altogether. The lambda
  // computes the expected value by the same rule, and both are compared modulo 53.
  EXPECT_EQ(krStringHash()(krString("abcdefghijklmnopqrstuvwxyz0123456789")) % 53, [] {
    u32 h = 0;
    for (const char* p = "abcdefghijklmnopqrstuvwxyz0123456789"; *p; ++p) h = (h << 1) ^ static_cast<u32>(*p);
    return h % 53;
  }());

  krStringEqualNoCase eq;
  EXPECT_TRUE(eq(krString("Data\\A.ini"), krString("data\\a.INI")));
  EXPECT_FALSE(eq(krString("a"), krString("b")));
  EXPECT_TRUE(eq(krString(), krString()));
}
