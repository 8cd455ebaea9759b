/*
 * Drives the memory stream krStreamBin and the disk file krHDFile through reads, writes, seeks and
 * serialise calls, and compares counts, positions and raw bytes. The serialise mode decides
 * whether a call writes its argument or fills it, so a round trip saves, rewinds or reopens,
 * switches to load and repeats the same call. Disk tests work inside a fixture's folder, and
 * LogCapture objects collect the messages that failures are expected to leave.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/krHDFile.h"
#include "Core/krStreamBin.h"
#include "Core/krStringArray.h"
#include "krFileTestSupport.h"

using namespace krFileTest;

namespace {

// The length is passed with the pointer because the compared bytes hold zeros, at which a plain C
// string would end.
std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

TEST(krStreamIO, HeaderIsTagThenLittleEndianVersion) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  u32 version = 100;
  ASSERT_TRUE(out.SerializeHeader(&version, 100, 'V', 'T', 'B', 'L', "cVirtualTable"));
  EXPECT_EQ(Bytes(out), std::string("VTBL\x64\0\0\0", 8));

  out.Seek(0, 0);
  out.SetSerializeMode(krSERIALIZE_LOAD);
  u32 read = 0;
  EXPECT_TRUE(out.SerializeHeader(&read, 100, 'V', 'T', 'B', 'L', "cVirtualTable"));
  EXPECT_EQ(read, 100u);
}

// The position tells how far a refusal got. A wrong tag stops after 4 bytes. Version 0x63 is 99,
// read in full before it is compared, hence 8. In the five-byte case one byte cannot fill the
// version, so the position stays at 4; its minimum of 0 rules out age as the cause.
TEST(krStreamIO, BadHeadersAreRefusedWithTheirMessages) {
  struct Case {
    std::string bytes;
    u32 minimum;
    const char* message;
    u32 position;  // where reading stopped
  } cases[] = {
      {std::string("VTBX\x64\0\0\0", 8), 100, "Serialize Error : Stream content is not a <cVirtualTable>", 4},
      {std::string("VTBL\x63\0\0\0", 8), 100,
       "Serialize Error : module <cVirtualTable> version is too old (99) expected (100)", 8},
      // Nothing or too little to read is no header either.
      {std::string(), 0, "Serialize Error : Stream content is not a <cVirtualTable>", 0},
      {std::string("VTBL\x64", 5), 0, "Serialize Error : Stream content is not a <cVirtualTable>", 4},
  };
  for (const Case& c : cases) {
    LogCapture log;
    krStreamBin in;
    in.SetData(c.bytes.data(), static_cast<u32>(c.bytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    u32 version = 7;
    EXPECT_FALSE(in.SerializeHeader(&version, c.minimum, 'V', 'T', 'B', 'L', "cVirtualTable")) << c.message;
    EXPECT_TRUE(log.Has(krLOG_FILE, c.message)) << c.message;
    EXPECT_EQ(in.Tell(), c.position) << c.message;
  }
}

TEST(krStreamBin, WritesGrowByDoublingRoundedTo16) {
  krStreamBin s;
  char data[100] = {};
  EXPECT_EQ(s.Write(data, 1, 20), 20u);
  EXPECT_EQ(s.GetCapacity(), 32u);
  EXPECT_EQ(s.GetSize(), 20u);
  EXPECT_EQ(s.Tell(), 20u);
  EXPECT_EQ(s.GetAccessMode(), krSTREAM_MEMORY);
  EXPECT_EQ(s.Write(data, 4, 5), 5u);
  EXPECT_EQ(s.GetCapacity(), 64u);
  EXPECT_EQ(s.GetSize(), 40u);

  krStreamBin t;
  t.Write(data, 1, 20);
  EXPECT_EQ(t.Write(data, 1, 100), 100u);
  EXPECT_EQ(t.GetCapacity(), 144u);  // 32 + 100 rounded up
  EXPECT_EQ(t.GetSize(), 120u);

  // Writing over the middle keeps the size.
  t.Seek(4, 0);
  EXPECT_EQ(t.Write("abcd", 1, 4), 4u);
  EXPECT_EQ(t.GetSize(), 120u);
  EXPECT_EQ(t.Write(data, 0, 4), 0u);
  // The product is 2^32, which is 0 in 32-bit arithmetic, and data holds just 100 bytes: the
  // refusal has to come before any copying.
  EXPECT_EQ(t.Write(data, 0x10000, 0x10000), 0u);  // 4 GB asked: refused
}

TEST(krStreamBin, ReadSeekAndBuffers) {
  krStreamBin s;
  s.SetData("0123456789", 10);
  char out[16] = {};
  // Only whole elements are read: 10 bytes hold two of 4, so the position stops at 8.
  EXPECT_EQ(s.Read(out, 4, 3), 2u);
  EXPECT_EQ(s.Tell(), 8u);
  EXPECT_EQ(s.Read(out, 4, 1), 0u);  // 2 bytes left: not one element
  EXPECT_EQ(s.Read(out, 1, 5), 2u);
  EXPECT_EQ(s.Read(out, 1, 1), 0u);

  // The cases share one stream and depend on their order. From 3, two forward gives 5; one back
  // from the end gives 9. The next three fail and must leave 9 in place: past the end answers 1, a
  // negative target or an unknown origin -1. The end itself, 10, is a legal position.
  struct Case {
    i32 offset, origin, answer;
    u32 position;
  } seeks[] = {{3, 0, 0, 3}, {2, 1, 0, 5}, {-1, 2, 0, 9}, {11, 0, 1, 9}, {-1, 0, -1, 9}, {0, 3, -1, 9}, {0, 2, 0, 10}};
  for (const Case& c : seeks) {
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.answer) << c.offset << "," << c.origin;
    EXPECT_EQ(s.Tell(), c.position) << c.offset << "," << c.origin;
  }

  krStreamBin small;
  small.SetData("abcd", 4);
  EXPECT_EQ(small.Seek(5, 0), 1);
  EXPECT_EQ(small.Tell(), 0u);

  // A size override beyond the copied bytes is cut to them.
  krStreamBin over;
  over.SetData("abcd", 4, 1000);
  EXPECT_EQ(over.GetSize(), 4u);
  over.SetData("abcd", 4, 2);
  EXPECT_EQ(over.GetSize(), 2u);

  krStreamBin a;
  a.Seek(0, 0);
  ASSERT_TRUE(a.Allocate(20));
  EXPECT_EQ(a.GetCapacity(), 32u);
  EXPECT_EQ(a.GetSize(), 20u);
  a.Release();
  EXPECT_EQ(a.GetAccessMode(), krSTREAM_CLOSED);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.Read(out, 1, 1), 0u);
}

TEST(krStreamBin, StringCountsLargerThanTheStreamAreRefused) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  // The count claims far more than the 3 bytes behind it and lies 16 below 2^32, where a small
  // addition would wrap. The same bytes serve as a string length and as an array count.
  u32 huge = 0xFFFFFFF0u;
  s.SerializeInt32(&huge);
  s.Write("abc", 1, 3);
  s.Seek(0, 0);
  s.SetSerializeMode(krSERIALIZE_LOAD);
  LogCapture log;
  krString text;
  EXPECT_FALSE(text.Serialize(s));
  s.Seek(0, 0);
  krStringArray list;
  EXPECT_FALSE(list.Serialize(s));
  EXPECT_TRUE(list.empty());
}

class krHDFileTest : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(krHDFileTest, ModesFollowTheOpenMode) {
  // Later opens spell this path with other letter cases and a backslash and must still reach this
  // file.
  WriteFile(dir / "Data/a.bin", "hello");
  krHDFile f;
  EXPECT_EQ(f.GetAccessMode(), krSTREAM_CLOSED);
  EXPECT_EQ(f.GetSerializeMode(), krSERIALIZE_LOAD);
  // An append mode leaves both modes as they were.
  ASSERT_TRUE(f.Open((dir / "data\\A.BIN").c_str(), "at"));
  EXPECT_EQ(f.GetAccessMode(), krSTREAM_CLOSED);
  EXPECT_EQ(f.GetSerializeMode(), krSERIALIZE_LOAD);
  EXPECT_EQ(f.Printf("%s %d", "x", 5), 3);
  EXPECT_EQ(f.Printf(nullptr), 0);
  f.Close();
  EXPECT_EQ(f.GetSerializeMode(), 0u);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadFile(dir / "Data/a.bin"), "hellox 5");

  ASSERT_TRUE(f.Reopen((dir / "DATA/a.bin").c_str(), "rb"));
  EXPECT_EQ(f.GetAccessMode(), krSTREAM_READ);
  EXPECT_EQ(f.GetSerializeMode(), krSERIALIZE_LOAD);
  EXPECT_EQ(f.GetSize(), 8u);
  char buf[4];
  EXPECT_EQ(f.Read(buf, 2, 2), 2u);
  EXPECT_EQ(f.Tell(), 4u);
  EXPECT_EQ(f.GetLength(), 8u);
  EXPECT_EQ(f.Tell(), 4u);  // the length query puts the position back
  EXPECT_EQ(f.Seek(-1, 2), 0);
  EXPECT_EQ(f.Tell(), 7u);

  // The file is still open for reading here; Reopen has to switch it to writing without a Close in
  // between.
  ASSERT_TRUE(f.Reopen((dir / "data/b.bin").c_str(), "wb"));
  EXPECT_EQ(f.GetAccessMode(), krSTREAM_WRITE);
  EXPECT_EQ(f.GetSerializeMode(), krSERIALIZE_SAVE);
  u32 v = 0x01020304;
  EXPECT_EQ(f.SerializeInt32(&v), 1u);
  // Closing comes first so that buffered bytes are on disk before they are compared.
  f.Close();
  EXPECT_EQ(ReadFile(dir / "Data/b.bin"), std::string("\x04\x03\x02\x01", 4));

  EXPECT_FALSE(f.Open((dir / "none/c.bin").c_str(), "rb"));
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_EQ(f.Read(buf, 1, 1), 0u);
}

// One serialise routine saves and loads a chunk, whatever the stream.
struct Chunk {
  u32 version = 3;
  u32 value = 0;
  krString name;
  template <class Stream>
  bool Serialize(Stream& s) {
    // The header comes first: when it is refused, value and name are left as they were.
    if (!s.SerializeHeader(&version, 2, 'T', 'E', 'S', 'T', "Chunk")) return false;
    return s.SerializeInt32(&value) == 1 && name.Serialize(s);
  }
};

TEST_F(krHDFileTest, ChunksRoundTripThroughDiskAndMemory) {
  Chunk out;
  out.value = 0xCAFE;
  out.name = "Château";
  {
    // The scope ends the file's life, and so the writing, before the bytes are read back.
    krHDFile f;
    ASSERT_TRUE(f.Open((dir / "chunk.bin").c_str(), "wb"));
    ASSERT_TRUE(out.Serialize(f));
  }
  EXPECT_EQ(ReadFile(dir / "chunk.bin").substr(0, 8), std::string("TEST\3\0\0\0", 8));

  Chunk fromDisk;
  krHDFile f;
  ASSERT_TRUE(f.Open((dir / "CHUNK.BIN").c_str(), "rb"));
  ASSERT_TRUE(fromDisk.Serialize(f));
  EXPECT_EQ(fromDisk.value, 0xCAFEu);
  EXPECT_STREQ(fromDisk.name.GetText(), "Château");

  krStreamBin memory;
  ASSERT_TRUE(memory.LoadFile((dir / "chunk.bin").c_str()));
  // The mode is set by hand here, whereas krHDFile takes it from the open mode.
  memory.SetSerializeMode(krSERIALIZE_LOAD);
  Chunk fromMemory;
  ASSERT_TRUE(fromMemory.Serialize(memory));
  EXPECT_STREQ(fromMemory.name.GetText(), "Château");

  // A reader that needs version 4 refuses what version 3 wrote.
  memory.Seek(0, 0);
  u32 version = 0;
  LogCapture log;
  EXPECT_FALSE(memory.SerializeHeader(&version, 4, 'T', 'E', 'S', 'T', "Chunk"));
  EXPECT_TRUE(log.Has(krLOG_FILE, "Serialize Error : module <Chunk> version is too old (3) expected (4)"));
}

TEST_F(krHDFileTest, ShortWritesAreLogged) {
  WriteFile(dir / "r.bin", "x");
  krHDFile f;
  ASSERT_TRUE(f.Open((dir / "r.bin").c_str(), "rb"));
  LogCapture log;
  EXPECT_EQ(f.Write("abc", 1, 3), 0u);
  EXPECT_TRUE(log.Has(static_cast<i32>(0x80000024u), "size written = 0, size asked = 3"));
}

TEST_F(krHDFileTest, TextModeDropsCarriageReturns) {
  WriteFile(dir / "t.txt", "a\r\nb\r\n");
  krHDFile f;
  ASSERT_TRUE(f.Open((dir / "T.TXT").c_str(), "rt"));
  char buf[16];
  // Six bytes on disk become four, so the count, not the file size, bounds the text.
  u32 n = f.Read(buf, 1, sizeof(buf));
  EXPECT_EQ(std::string(buf, n), "a\nb\n");
}

TEST_F(krHDFileTest, LoadFileReadsTheWholeFileOrLogs) {
  // A zero, a carriage return and a line feed would expose text handling; all five bytes must come
  // through.
  WriteFile(dir / "Sub/Whole.dat", std::string("\0\1\2\r\n", 5));
  krStreamBin s;
  ASSERT_TRUE(s.LoadFile((dir / "sub\\whole.dat").c_str()));
  EXPECT_EQ(Bytes(s), std::string("\0\1\2\r\n", 5));
  EXPECT_EQ(s.Tell(), 0u);
  EXPECT_EQ(s.GetAccessMode(), krSTREAM_MEMORY);

  LogCapture log;
  krStreamBin t;
  std::string missing = dir / "missing.dat";
  EXPECT_FALSE(t.LoadFile(missing.c_str()));
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <" + missing + ">"));
  bool channelFailed = false;
  // The text after the last < is left open, so only the beginning is compared: rfind with position
  // 0 can match nowhere else.
  for (const Report& r : log.Reports())
    channelFailed |= r.id == krLOG_FAILED && r.message.rfind("file not opened <" + missing + "> <", 0) == 0;
  EXPECT_TRUE(channelFailed);
  EXPECT_EQ(t.GetSize(), 0u);
}

}  // namespace
