/*
 * Checks how lcTextManager resolves a key over several loaded files: the current file is asked
 * first, then the files in the order they were loaded, and a key found nowhere gives an empty
 * text. Files are recognised by path regardless of case, so loading a known one again refills its
 * object instead of adding another.
 */
#include <string>

#include "Overlay/Loc/lcFileL.h"
#include "Overlay/Loc/lcTextManager.h"
#include "krOverlay/lcTestSupport.h"

using namespace krConfigTest;

namespace {

class lcTextManagerTest : public lcTest {
 protected:
  void SetUp() override {
    Write("common.txt", u"#FILE_VERSION 3\r\n#FIELD_ID Both\r\ncommon\r\n#FIELD_ID CommonOnly\r\nonly here\r\n");
    // The same key as in common.txt with other capitals and another text, so the answer shows
    // which file was used.
    Write("fr.txt", u"#FILE_VERSION 3\r\n#FIELD_ID BOTH\r\nfran\u00e7ais\r\n");
  }
  std::u16string Text(const char* key) { return U(m_manager.GetText(key)); }
  lcTextManager m_manager;
};

TEST_F(lcTextManagerTest, CurrentFileFirstThenEveryFileInLoadOrder) {
  EXPECT_EQ(Text("both"), u"");
  ASSERT_TRUE(m_manager.LoadFile(Path("common.txt").c_str()));
  EXPECT_EQ(Text("both"), u"common");  // no current file: the list in order
  ASSERT_TRUE(m_manager.LoadAndSelect(Path("FR.TXT").c_str()));
  EXPECT_EQ(m_manager.GetCurrentIndex(), 1);
  EXPECT_EQ(Text("Both"), u"fran\u00e7ais");
  EXPECT_EQ(Text("COMMONONLY"), u"only here");
  EXPECT_EQ(Text("unknown"), u"");
  krWString wideKey = StringToUnicode(krString("commononly"));
  EXPECT_EQ(U(m_manager.GetText(wideKey)), u"only here");
  // A failed selection does not keep the old choice; it leaves no current file.
  EXPECT_FALSE(m_manager.Select(Path("other.txt").c_str()));
  EXPECT_EQ(m_manager.GetCurrentIndex(), -1);
}

TEST_F(lcTextManagerTest, ReloadingReplacesTheFileInPlace) {
  ASSERT_TRUE(m_manager.LoadFile(Path("fr.txt").c_str()));
  ASSERT_TRUE(m_manager.LoadAndSelect(Path("common.txt").c_str()));
  const lcFileL* fr = m_manager.GetFile(0);
  // The replacement differs in version, byte order and keys, so nothing of the old content can
  // pass for the new.
  Write("fr.txt", u"#FILE_VERSION 2\r\nFIELD_ID=\"New\"\r\nTEXT=\"new\"\r\n", true);
  ASSERT_TRUE(m_manager.LoadFile(Path("FR.TXT").c_str()));
  // The object a caller holds is the reloaded file.
  EXPECT_EQ(m_manager.GetFile(0), fr);
  EXPECT_EQ(fr->GetCount(), 1u);
  EXPECT_EQ(fr->GetVersion(), 2);
  EXPECT_STREQ(fr->GetName().GetText(), "FR");
  EXPECT_EQ(fr->Find("both"), nullptr);
  ASSERT_NE(fr->Find("NEW"), nullptr);
  EXPECT_EQ(U(fr->Find("NEW")->m_text), u"new");
  Write("fr.txt", u"#FILE_VERSION 3\r\n#FIELD_ID New\r\nnew\r\n");
  ASSERT_TRUE(m_manager.LoadFile(Path("fr.txt").c_str()));
  EXPECT_EQ(m_manager.GetFile(0), fr);
  EXPECT_EQ(fr->GetVersion(), 3);
  EXPECT_EQ(m_manager.GetFileCount(), 2u);
  EXPECT_EQ(m_manager.FindFile(Path("fr.txt").c_str()), 0);
  // Reloading keeps the positions in the list, so the selection still points at common.txt.
  EXPECT_EQ(m_manager.GetCurrentIndex(), 1);
  EXPECT_EQ(Text("new"), u"new");
  EXPECT_EQ(Text("both"), u"common");

  LogCapture log;
  Write("fr.txt", u"#FILE_VERSION 9\r\n");
  EXPECT_FALSE(m_manager.LoadFile(Path("fr.txt").c_str()));
  EXPECT_EQ(m_manager.GetFileCount(), 2u);
  EXPECT_EQ(Text("new"), u"new");  // a failed reload changes nothing
}

}  // namespace
