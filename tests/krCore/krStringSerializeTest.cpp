/*
 * Checks the byte form of krString, krWString and the string lists, and how reading copes with
 * short or damaged input. A test fills an in-memory ByteStream by serialising into it or by
 * putting bytes in by hand, then calls Rewind, which turns the same Serialize call from writing
 * into reading. Streams that can tell their size and streams that can't are tried separately,
 * because a false count is caught at a different moment in each. The closing tests cover list
 * copies, line splitting and the memory given back on deletion.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/krMem.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "krCore/krStringTestSupport.h"

using krStringTest::ByteStream;
using krStringTest::LogCapture;
using krStringTest::SizedByteStream;
using krStringTest::U;
using krStringTest::W;

namespace {

std::string Str(const krString& s) { return std::string(s.GetText(), s.GetLength()); }

// Takes a krStringArray as well, through its krStringList base, and copies to std::string so that
// a failed comparison prints readable text.
std::vector<std::string> Texts(const krStringList& list) {
  std::vector<std::string> out;
  for (const krString& s : list) out.push_back(Str(s));
  return out;
}

}  // namespace

// The count includes the terminator, so "ab" is stored as 3 and an empty text as 1 followed by a
// single zero byte. A default-made string and one made from "" must give the same bytes.
TEST(krStringStream, WrittenFormIsCountThenTextWithItsTerminator) {
  ByteStream out;
  EXPECT_TRUE(krString().Serialize(out));
  EXPECT_EQ(out.bytes, (std::vector<u8>{1, 0, 0, 0, 0}));
  out.bytes.clear();
  EXPECT_TRUE(krString("").Serialize(out));
  EXPECT_EQ(out.bytes, (std::vector<u8>{1, 0, 0, 0, 0}));
  out.bytes.clear();
  EXPECT_TRUE(krString("ab").Write(out));
  EXPECT_EQ(out.bytes, (std::vector<u8>{3, 0, 0, 0, 'a', 'b', 0}));
}

TEST(krStringStream, RoundTripsBothWidthsAndReplacesTheOldText) {
  ByteStream stream;
  krString a("first"), b, c("a much longer text than the one that follows");
  ASSERT_TRUE(a.Serialize(stream));
  ASSERT_TRUE(b.Serialize(stream));
  krWString w(W(u"\u00E9t\u00E9").data());
  ASSERT_TRUE(w.Serialize(stream));
  // From here Serialize reads. The strings must be taken back in the order they were written,
  // since the stream holds no marks between them.
  stream.Rewind();

  krString ra("old text that is longer"), rb("old"), rc;
  krWString rw;
  ASSERT_TRUE(ra.Serialize(stream));
  ASSERT_TRUE(rb.Read(stream));
  ASSERT_TRUE(rw.Serialize(stream));
  EXPECT_EQ(Str(ra), "first");
  EXPECT_EQ(ra.GetLength(), 5u);
  EXPECT_EQ(Str(rb), "");
  EXPECT_EQ(U(rw), u"\u00E9t\u00E9");
  // Each read has to consume exactly the bytes its write produced; one byte too many or too few
  // would shift the strings after it.
  EXPECT_EQ(stream.position, stream.bytes.size());
  EXPECT_FALSE(rc.Serialize(stream));  // nothing left
  // With no count to read, the string that never held text must not have gained any storage.
  EXPECT_EQ(rc.GetData(), nullptr);
}

// The stored count says how many bytes to consume, not how long the text is: five bytes holding a,
// b, 0, c, d give a length of 2.
TEST(krStringStream, LengthComesFromTheFirstTerminator) {
  ByteStream stream;
  stream.PutU32(5);
  stream.bytes.insert(stream.bytes.end(), {'a', 'b', 0, 'c', 'd'});
  stream.Rewind();
  krString s;
  ASSERT_TRUE(s.Serialize(stream));
  EXPECT_EQ(Str(s), "ab");

  // A stored text without a terminator is still terminated.
  ByteStream bare;
  bare.PutU32(3);
  bare.bytes.insert(bare.bytes.end(), {'x', 'y', 'z'});
  bare.Rewind();
  ASSERT_TRUE(s.Serialize(bare));
  EXPECT_EQ(Str(s), "xyz");
}

TEST(krStringStream, ShortReadsAnswerFalseAndKeepWhatWasRead) {
  ByteStream stream;
  // Ten bytes are promised and three arrive. The answer is false, yet the old text is already
  // replaced by the three that came.
  stream.PutU32(10);
  stream.bytes.insert(stream.bytes.end(), {'a', 'b', 'c'});
  stream.Rewind();
  krString s("previous");
  EXPECT_FALSE(s.Serialize(stream));
  EXPECT_EQ(Str(s), "abc");

  ByteStream countOnly;
  // Two of the count's four bytes: the read fails before the text is touched, so the old text
  // survives, unlike in the case above.
  countOnly.bytes = {1, 0};
  countOnly.Rewind();
  krString t("kept");
  EXPECT_FALSE(t.Serialize(countOnly));
  EXPECT_EQ(Str(t), "kept");
}

TEST(krStringStream, ShortWritesAnswerFalse) {
  ByteStream out;
  // Room for the 4 count bytes and 2 of the 7 text bytes.
  out.room = 6;
  EXPECT_FALSE(krString("abcdef").Serialize(out));
  // Emptied before room drops to 3, because ByteStream::Write subtracts the bytes already held
  // from room in unsigned arithmetic. With room 3 not even the count fits.
  out.bytes.clear();
  out.room = 3;
  EXPECT_FALSE(krString("abc").Serialize(out));
}

TEST(krStringStream, CorruptCountsSizeNothing) {
  LogCapture log;
  // A stream that can tell its size: the count is refused before any storage.
  SizedByteStream sized;
  // 0x40000000 is the 1073741824 of the expected message, while 3 bytes follow the count. The
  // refusal drops the old text but leaves the small capacity of 16.
  sized.PutU32(0x40000000);
  sized.bytes.insert(sized.bytes.end(), {'a', 'b', 0});
  sized.Rewind();
  krString s("previous");
  EXPECT_FALSE(s.Serialize(sized));
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_EQ(s.GetCapacity(), 16u);
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0].id, krLOG_FILE);
  EXPECT_EQ(log.Reports()[0].message, "Serialize Error : string length 1073741824 beyond the end of the stream");

  // A stream that cannot: storage grows only with what actually arrives.
  ByteStream plain;
  // Nearly 2 GB are claimed and 1000 bytes arrive. The bound of 0x20000 (131072) on the capacity
  // shows that the count alone did not size the storage.
  plain.PutU32(0x7FFF0000);
  plain.bytes.insert(plain.bytes.end(), 1000, 'q');
  plain.Rewind();
  krString t;
  EXPECT_FALSE(t.Serialize(plain));
  EXPECT_EQ(t.GetLength(), 1000u);
  EXPECT_LE(t.GetCapacity(), 0x20000u);

  // Counts no string can have are refused at once.
  for (u32 count : {0xFFFFFFFFu, 0x80000000u}) {
    ByteStream huge;
    huge.PutU32(count);
    huge.Rewind();
    krString u("x");
    EXPECT_FALSE(u.Serialize(huge));
    EXPECT_EQ(u.GetLength(), 0u);
  }
  krWString w;
  ByteStream wide;
  // At two bytes a character this count comes to 0x80000000 bytes, so a limit checked on
  // characters alone would not be enough for wide text.
  wide.PutU32(0x40000000);
  wide.Rewind();
  EXPECT_FALSE(w.Serialize(wide));
}

TEST(krStringStream, LongTextsCrossTheReadSteps) {
  std::string text(200000, 'm');
  // Index 131071 is the last byte of the first 131072, so a byte lost or doubled at that boundary
  // breaks the comparison. The text needs 200001 bytes with its terminator, which gives the
  // expected capacity of 262144, twice 131072.
  text[131071] = 'x';
  ByteStream stream;
  ASSERT_TRUE(krString(text.c_str()).Serialize(stream));
  stream.Rewind();
  krString s;
  ASSERT_TRUE(s.Serialize(stream));
  EXPECT_EQ(Str(s), text);
  EXPECT_EQ(s.GetCapacity(), 262144u);
}

TEST(krStringList, StreamFormIsCountThenStrings) {
  krStringList list;
  list.emplace_back("one");
  list.emplace_back();
  list.emplace_back("three");
  ByteStream stream;
  ASSERT_TRUE(list.Serialize(stream));
  // The list count, then for each string a 4-byte count and its text with terminator: 4 + 8 + 5 +
  // 10 = 27 bytes.
  EXPECT_EQ(stream.bytes.size(), 4u + (4 + 4) + (4 + 1) + (4 + 6));
  stream.Rewind();
  krStringList back;
  // Reading must replace what the list held, not append to it.
  back.emplace_back("stale");
  ASSERT_TRUE(back.Serialize(stream));
  EXPECT_EQ(Texts(back), (std::vector<std::string>{"one", "", "three"}));
}

TEST(krStringList, CorruptCountsAreRefused) {
  LogCapture log;
  SizedByteStream sized;
  // A million strings are claimed with 5 bytes left, so the list is refused before a single string
  // is made.
  sized.PutU32(1000000);
  sized.PutU32(1);
  sized.bytes.push_back(0);
  sized.Rewind();
  krStringList list;
  EXPECT_FALSE(list.Serialize(sized));
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(log.Reports().size(), 1u);
  EXPECT_EQ(log.Reports()[0].message, "Serialize Error : string count 1000000 beyond the end of the stream");

  // Without a size to check against, strings are made only as they arrive.
  ByteStream plain;
  // Only one whole string follows the largest possible count. The second entry is made before its
  // own read fails, which is why the size is 2 and not 1.
  plain.PutU32(0xFFFFFFFF);
  plain.PutU32(2);
  plain.bytes.push_back('a');
  plain.bytes.push_back(0);
  plain.Rewind();
  krStringArray array;
  EXPECT_FALSE(array.Serialize(plain));
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(Str(array[0]), "a");
}

TEST(krStringList, CopiesCarryEmptyStrings) {
  krStringArray source;
  source.emplace_back("a");
  source.emplace_back();
  krStringArray target;
  // The target starts longer than the source, so the assignment has to shrink it as well as
  // overwrite it.
  target.emplace_back("x");
  target.emplace_back("y");
  target.emplace_back("z");
  target = source;
  EXPECT_EQ(Texts(target), (std::vector<std::string>{"a", ""}));
  krStringArray copy(source);
  EXPECT_EQ(Texts(copy), Texts(source));
  // Erasing the first entry moves the empty string down into its place.
  source.erase(source.begin());
  EXPECT_EQ(Texts(source), (std::vector<std::string>{""}));
}

TEST(krStringArray, SplitLines) {
  struct Case {
    const char* text;
    u32 from;
    std::vector<std::string> lines;
  };
  // Only the line feed separates, so a carriage return stays in its line; a final line feed adds
  // no empty line, while one in the middle does. In the third case, 5 skips "skip" and its line
  // feed.
  for (const Case& c : {
           Case{"a\r\nb\n\nc", 0, {"a\r", "b", "", "c"}},
           Case{"one\ntwo\n", 0, {"one", "two"}},
           Case{"skip\nrest", 5, {"rest"}},
           Case{"", 0, {}},
       }) {
    // Five old lines, more than the four that the longest case gives, so a leftover entry would
    // show.
    krStringArray array;
    array.emplace_back("old");
    array.emplace_back("lines");
    array.emplace_back("that");
    array.emplace_back("stay?");
    array.emplace_back("no");
    array.SplitLines(krString(c.text), c.from);
    EXPECT_EQ(Texts(array), c.lines) << c.text;
  }
}

TEST(krStringList, IsDestroyedThroughItsBase) {
  krMem* mem = krMem::Instance();
  ASSERT_NE(mem, nullptr);
  // Compared for equality after the delete, so the list object, its entries and their texts must
  // all be given back.
  const u32 before = mem->GetCurrentBytes();
  krStringList* list = new krStringArray;
  list->emplace_back("a text long enough to be allocated");
  list->emplace_back("and another one just as long as that");
  EXPECT_GT(mem->GetCurrentBytes(), before);
  delete list;  // through the base: its destructor is virtual, so the strings go too
  EXPECT_EQ(mem->GetCurrentBytes(), before);
}
