/*
 * Writes small UTF-16 localisation files into a temporary folder, loads them with lcFileL and
 * checks the entries found by key or the messages logged on failure. Two layouts are covered:
 * version 3 with # keys and free text, and version 2 with one quoted value per line. lcTest
 * supplies the folder and the log manager. Where messages are checked, a LogCapture is created
 * before Load so that it is listening when they come.
 */
#include <string>

#include "Overlay/Loc/lcFileL.h"
#include "krOverlay/lcTestSupport.h"

using namespace krConfigTest;

namespace {

class lcFileLTest : public lcTest {
 protected:
  bool Load(const std::string& name) { return m_file.Load(Path(name).c_str()); }
  std::u16string Text(const char* key) {
    const lcFileLEntry* entry = m_file.Find(key);
    // A missing key gets its own marker, which sets it apart from an entry whose text is empty.
    return entry ? U(entry->m_text) : u"<none>";
  }
  lcFileL m_file;
};

// Holds five entries. Words after a key on its line are dropped, a #= line right after the key
// line is skipped, and a later #= closes the field. A #FIELD_ID may start in mid-line, and the
// last text ends with the file instead of a line break.
const char16_t kKeyed[] =
    u"#FILE_VERSION 3\r\n"
    u"#= a comment line\r\n"
    u"#FIELD_ID TEXT_Hello ignored words\r\n"
    u"Bonjour \u00e0 tous\r\n"
    u"#FIELD_ID Multi\r\n"
    u"#= comment right after the key line\r\n"
    u"line one\r\n"
    u"  line two\r\n"
    u"line three\r\n"
    u"\r\n"
    u"#FIELD_ID Closed\r\n"
    u"text #= a comment closes the field\r\n"
    u"not part of it\r\n"
    u"#FIELD_ID inline\r\n"
    u"ends here #FIELD_ID Next\r\n"
    u"next text";

TEST_F(lcFileLTest, KeyedFileTextsKeepTheirInnerLineBreaks) {
  Write("keyed.txt", kKeyed);
  ASSERT_TRUE(Load("keyed.txt"));
  EXPECT_EQ(m_file.GetVersion(), 3);
  EXPECT_EQ(m_file.GetCount(), 5u);
  EXPECT_EQ(Text("text_hello"), u"Bonjour \u00e0 tous");
  // The inner line breaks and the leading spaces of the second line stay; the break and the blank
  // line at the end are cut.
  EXPECT_EQ(Text("MULTI"), u"line one\r\n  line two\r\nline three");
  EXPECT_EQ(Text("closed"), u"text");
  EXPECT_EQ(Text("inline"), u"ends here");
  EXPECT_EQ(Text("next"), u"next text");
  // Lookup ignores case, but the entry keeps the key as the file spells it.
  EXPECT_STREQ(m_file.Find("text_HELLO")->m_key.GetText(), "TEXT_Hello");
}

TEST_F(lcFileLTest, ByteOrdersGiveTheSameEntries) {
  std::u16string text = kKeyed;
  Write("le.txt", text);
  Write("be.txt", text, true);
  Write("bare.txt", text, false, false);
  WriteFile(Path("odd.txt"), Utf16(text) + "\x01");
  for (const char* name : {"le.txt", "be.txt", "bare.txt", "odd.txt"}) {
    lcFileL file;
    ASSERT_TRUE(file.Load(Path(name).c_str())) << name;
    EXPECT_EQ(file.GetCount(), 5u) << name;
    EXPECT_EQ(U(file.Find("multi")->m_text), u"line one\r\n  line two\r\nline three") << name;
  }
}

TEST_F(lcFileLTest, TwoFieldIdsInARowLeaveTheFirstEmpty) {
  LogCapture log;
  Write("two.txt", u"#FILE_VERSION 3\r\n#FIELD_ID A\r\n#FIELD_ID B\r\nb text\r\n");
  ASSERT_TRUE(Load("two.txt"));
  // Logged as a failure, yet the load succeeds and A is kept with an empty text.
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Two fields #FIELD_ID without text between, fic(" + Path("two.txt") + "),line(3)"));
  EXPECT_EQ(Text("a"), u"");
  EXPECT_EQ(Text("b"), u"b text");
}

TEST_F(lcFileLTest, BrokenFilesAreRefusedWithTheirMessage) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string message;  // %s is the path
  } cases[] = {
      {"v4.txt", u"#FILE_VERSION 4\r\n", "Invalid file '%s'. Unsupported file version 4"},
      {"noversion.txt", u"#file_version", "Unable to decode key #FILE_VERSION, file '%s'"},
      {"empty.txt", u" \r\n\t", "Invalid file '%s'. Unable to read first word"},
      {"header.txt", u"file_version=\"2\"\r\n",
       "Invalid Header. #FILE_VERSION not found at the beginning of the file '%s'"},
      {"nokey.txt", u"#FILE_VERSION 3\r\n#FIELD_ID",
       "Unable to decode key #FIELD_ID, fic(%s) line(2)\nField name not found"},
      {"noinclude.txt", u"#FILE_VERSION 3\n\n#INCLUDE ",
       "Unable to decode key #INCLUDE, fic(%s) line(3)\nFile name not found"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Write(c.name, c.text);
    lcFileL file;
    EXPECT_FALSE(file.Load(Path(c.name).c_str())) << c.name;
    std::string message = c.message;
    message.replace(message.find("%s"), 2, Path(c.name));
    EXPECT_TRUE(log.Has(krLOG_FAILED, message)) << c.name;
  }
  LogCapture log;
  EXPECT_FALSE(Load("missing.txt"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Error loading file '" + Path("missing.txt") + "'"));
  WriteFile(Path("garbage.bin"), std::string("\x00\xFF\x13\x37\x00\x00garbage", 14));
  EXPECT_FALSE(Load("garbage.bin"));
}

TEST_F(lcFileLTest, IncludesReadIntoTheSameTableAndStopOnLoops) {
  m_file.SetPath(Path("main.txt").c_str());
  // The include gives no folder or extension: shared resolves to shared.txt beside the including
  // file. That one is version 2, so a file is parsed by its own header, and main.txt is read on
  // afterwards.
  Write("main.txt", u"#FILE_VERSION 3\r\n#FIELD_ID Own\r\nown text\r\n#INCLUDE shared\r\n#FIELD_ID After\r\nafter\r\n");
  Write("shared.txt", u"FILE_VERSION=\"2\"\r\nFIELD_ID=\"Shared\"\r\nTEXT=\"from v2\"\r\n");
  ASSERT_TRUE(m_file.Load());
  EXPECT_EQ(Text("own"), u"own text");
  EXPECT_EQ(Text("shared"), u"from v2");
  EXPECT_EQ(Text("after"), u"after");

  LogCapture log;
  lcFileL loop;
  loop.SetPath(Path("a.txt").c_str());
  Write("a.txt", u"#FILE_VERSION 3\r\n#INCLUDE B\r\n");
  // a.txt is still being read when b.txt asks for it, so the chain a, b, a is refused and the
  // failure reaches the outer Load.
  Write("b.txt", u"#FILE_VERSION 3\r\n#FIELD_ID InB\r\nb\r\n#INCLUDE a\r\n");
  EXPECT_FALSE(loop.Load());
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "is already being read"));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "Unable to include file '"));

  lcFileL missing;
  missing.SetPath(Path("c.txt").c_str());
  Write("c.txt", u"#FILE_VERSION 3\r\n#INCLUDE nowhere\r\n");
  EXPECT_FALSE(missing.Load());
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Unable to include file '" + m_dir.Path() + "\\nowhere.txt', fic(" + m_dir.Path() +
                                        "\\c.txt) line(3)"));
}

TEST_F(lcFileLTest, QuotedFieldFiles) {
  Write("v2.txt",
        u"FILE_VERSION=\"2\"\r\n"
        u"FIELD_ID=\"Greeting\"\r\n"
        u"TEXT=\"Hello<BR>world and <br> \"quoted\"\"\r\n"
        u"TIME_CODE=\"00:01\"\r\n"
        u"LAST_MODIFIED=\"today\"\r\n"
        u"\r\n"
        u"Unknown=\"ignored\"\r\n"
        u"FIELD_ID=\"Last\"\r\n");
  ASSERT_TRUE(Load("v2.txt"));
  EXPECT_EQ(m_file.GetVersion(), 2);
  // The upper-case BR tag becomes a carriage return, while the lower-case one stays as text. The
  // value runs to the last quote on its line, so the inner quotes survive.
  EXPECT_EQ(Text("greeting"), u"Hello\rworld and <br> \"quoted\"");
  EXPECT_EQ(U(m_file.Find("GREETING")->m_timeCode), u"00:01");
  // The final field may lack a TEXT; a missing part is an error when another FIELD_ID follows.
  EXPECT_EQ(Text("last"), u"");
}

TEST_F(lcFileLTest, QuotedFieldErrors) {
  struct Case {
    const char* name;
    std::u16string body;
    std::vector<std::string> messages;  // %s is the path
  } cases[] = {
      {"lf.txt", u"FIELD_ID=\"A\"\n", {" The signs \" are in the wrong place : \"A\" fic(%s),line(2)"}},
      {"short.txt", u"FIELD_ID=\"\r\n", {" The signs \" are in the wrong place : \"\r fic(%s),line(2)"}},
      {"eol.txt", u"FIELD_ID=\"A\"", {"There is no END OF LINE at the end of the file %s"}},
      {"notext.txt",
       u"FIELD_ID=\"A\"\r\nLAST_MODIFIED=\"x\"\r\nFIELD_ID=\"B\"\r\n",
       {"The field FIELD_ID B is not preceded by a field TEXT, fic(%s),line(4)"}},
      {"nodate.txt",
       u"FIELD_ID=\"A\"\r\nTEXT=\"x\"\r\nFIELD_ID=\"B\"\r\n",
       {"The field FIELD_ID B is not preceded by a field LAST_MODIFIED, fic(%s), line(4)"}},
      {"neither.txt",
       u"FIELD_ID=\"A\"\r\nFIELD_ID=\"B\"\r\n",
       {"The field FIELD_ID B is not preceded by a field LAST_MODIFIED, fic(%s), line(3)",
        "The field FIELD_ID B is not preceded by a field TEXT, fic(%s),line(3)"}},
      {"text2.txt", u"TEXT=\"x\"\r\n", {"Two fields TEXT without a field FIEL_ID between, fic(%s),line(2)"}},
      {"date2.txt",
       u"FIELD_ID=\"A\"\r\nLAST_MODIFIED=\"1\"\r\nLAST_MODIFIED=\"2\"\r\n",
       {"Two fields LAST_MODIFIED without a field FIEL_ID between, fic(%s),line(4)"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Write(c.name, u"FILE_VERSION=\"2\"\r\n" + c.body);
    lcFileL file;
    EXPECT_FALSE(file.Load(Path(c.name).c_str())) << c.name;
    // Stops before Reports is indexed past its end. Order counts too: neither.txt expects the date
    // message before the text one.
    ASSERT_EQ(log.Count(), c.messages.size()) << c.name;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      std::string message = c.messages[i];
      message.replace(message.find("%s"), 2, Path(c.name));
      EXPECT_EQ(log.Reports()[i].message, message) << c.name;
    }
  }
}

TEST_F(lcFileLTest, KeysIgnoreCaseAndTheHighByte) {
  // 0x0141 reduces to 0x41, the letter A, so the second key equals AA and a lookup of Aa finds it.
  Write("keys.txt", u"#FILE_VERSION 3\r\n#FIELD_ID MiXeD\r\nx\r\n#FIELD_ID \u0141A\r\ny\r\n");
  ASSERT_TRUE(Load("keys.txt"));
  EXPECT_EQ(Text("MIXED"), u"x");
  const std::u16string wide = u"\u0041a";  // 0x0141 and 0x0041 share their low byte
  krWString key;
  key.Reserve(3);
  key.GetData()[0] = wide[0];
  key.GetData()[1] = wide[1];
  key.GetData()[2] = 0;
  // The characters were written straight into the buffer, so the length has to be worked out again
  // from the terminator.
  key.RecomputeLength();
  ASSERT_NE(m_file.Find(key), nullptr);
  EXPECT_EQ(U(m_file.Find(key)->m_text), u"y");
}

}  // namespace
