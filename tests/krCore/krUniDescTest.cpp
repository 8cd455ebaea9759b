/*
 * Checks the translated-text tables: how a UTF-16 file is cut into keys and quoted texts, and how
 * a change of language reloads the tables. A test writes files into a temporary folder, makes that
 * folder the current language through the instruction decoder, then adds tables by file name. The
 * manager outlives a test, so tables are addressed from the count found at set-up.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/krCoreInstruction.h"
#include "Core/krInstruction.h"
#include "Core/krUniDesc.h"
#include "krCore/krConfigTestSupport.h"

using namespace krConfigTest;

namespace {

class krUniDescTest : public ::testing::Test {
 protected:
  // The process decoder and description manager (core singletons); each
  // test counts its tables from those already there.
  void SetUp() override {
    // The decoder is made only when none exists yet; Language needs it to run its instruction.
    if (!krInstruction::Instance()) InitDecodeInstruction();
    InitUniDesc();
    m_pManager = krUniDescManager::Instance();
    ASSERT_NE(m_pManager, nullptr);
    m_base = m_pManager->GetTableCount();
  }
  void Language(const std::string& folder) {
    ASSERT_TRUE(krInstruction::Instance()->Execute(("krSetLanguage " + folder).c_str()));
  }
  std::u16string Text(u32 table, const char* key) {
    const krWString* text = m_pManager->GetTable(m_base + table)->Find(key);
    return text ? U(*text) : u"<none>";
  }

  TempFolder m_dir;
  krUniDescManager* m_pManager = nullptr;
  // Number of tables present before the test; Text adds it to its own index.
  u32 m_base = 0;
};

TEST_F(krUniDescTest, LinesGiveKeysAndQuotedTexts) {
  LogCapture log;
  // Four lines count: Archer, Knight, archer and Last. Blanks before a key and words after the
  // closing quote are ignored, and the blank line passes silently. NoText and the unclosed Half
  // give no entry, which makes the two reports expected below.
  WriteFile(m_dir / "fr/units.txt", Utf16(u"Archer \"Tireur \u00e0 l'arc\"\r\n"
                                          u"  \tKnight\t\"Chevalier\" trailing\r\n"
                                          u"\r\n"
                                          u"NoText\r\n"
                                          u"Half \"open\r\n"
                                          u"archer \"lower case is another key\"\r\n"
                                          u"Last \"no line break\""));
  Language(m_dir / "fr");
  krUniDesc* table = m_pManager->AddTable("units.txt", "Units");
  ASSERT_EQ(m_pManager->GetTable(m_base), table);
  EXPECT_EQ(table->GetCount(), 4u);
  EXPECT_EQ(Text(0, "Archer"), u"Tireur \u00e0 l'arc");
  EXPECT_EQ(Text(0, "Knight"), u"Chevalier");
  EXPECT_EQ(Text(0, "archer"), u"lower case is another key");
  EXPECT_EQ(Text(0, "Last"), u"no line break");
  EXPECT_EQ(Text(0, "NoText"), u"<none>");
  size_t missing = 0;
  for (const Report& r : log.Reports())
    if (r.id == krLOG_FAILED && r.message == "krUniDesc::ReadLine -> Key without unicode string") ++missing;
  EXPECT_EQ(missing, 2u);
}

TEST_F(krUniDescTest, ByteOrders) {
  const std::u16string text = u"Key \"\u0152uvre\"\n";
  // One text in three encodings, which must all give the same key and text.
  WriteFile(m_dir / "le.txt", Utf16(text));
  WriteFile(m_dir / "be.txt", Utf16(text, true));
  WriteFile(m_dir / "bare.txt", Utf16(text, false, false) + "x");  // odd last byte ignored
  Language(m_dir.Path());
  for (const char* name : {"le.txt", "be.txt", "bare.txt"}) m_pManager->AddTable(name, "g");
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Text(i, "Key"), u"\u0152uvre") << i;
}

TEST_F(krUniDescTest, LanguageChangeReloadsEveryTableInPlace) {
  LogCapture log;
  WriteFile(m_dir / "fr/menu.txt", Utf16(u"Quit \"Quitter\"\n"));
  WriteFile(m_dir / "en/menu.txt", Utf16(u"Quit \"Quit\"\n"));
  Language(m_dir / "fr");
  // Added by bare file name; the language folder is put in front when the file is read, so the
  // later changes of language reload the table without another AddTable.
  m_pManager->AddTable("menu.txt", "Menu");
  EXPECT_EQ(Text(0, "Quit"), u"Quitter");
  Language(m_dir / "de");  // no such file: the place keeps an empty table
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't read " + (m_dir / "de/menu.txt")));
  ASSERT_EQ(m_pManager->GetTableCount(), m_base + 1);
  EXPECT_EQ(Text(0, "Quit"), u"<none>");
  // The group name belongs to the table's place and survives a failed load.
  EXPECT_STREQ(m_pManager->GetTable(m_base)->GetGroupName().GetText(), "Menu");
  Language(m_dir / "en");
  EXPECT_EQ(Text(0, "Quit"), u"Quit");
}

}  // namespace
