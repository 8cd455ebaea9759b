/*
 * Feeds text lines to the instruction decoder and checks which handler ran, with which words, and
 * what was logged. A handler is registered under a name with a minimum and maximum parameter
 * count; Execute splits a line into words, finds the handler and checks the count before calling
 * it. ExecuteFile does this for the lines of a file and follows krInclude within fixed limits.
 * Many tests register Record, which notes its words in s_calls. The decoder is shared by the whole
 * process, so a registration lasts beyond the test that made it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/krCoreInstruction.h"
#include "Core/krGlobals.h"
#include "Core/krInstruction.h"
#include "Core/krMem.h"
#include "krCore/krConfigTestSupport.h"

using namespace krConfigTest;

namespace {

// The process decoder with the core instructions (a core singleton: it
// lives until the core globals go).
class krInstructionTest : public ::testing::Test {
 protected:
  // The decoder is set up only if it does not exist yet, since a second InitDecodeInstruction logs
  // a warning. s_calls is static and would otherwise still hold the calls of the previous test.
  void SetUp() override {
    if (!krInstruction::Instance()) InitDecodeInstruction();
    m_pDecoder = krInstruction::Instance();
    ASSERT_NE(m_pDecoder, nullptr);
    s_calls.clear();
  }

  // Static so that it can be registered as a plain function, which is why s_calls is static too.
  // Each word is closed with a bar, so both the split and the word count can be read from the
  // result.
  static void Record(krStringArray& words) {
    std::string call;
    for (const krString& w : words) call += std::string(w.GetText()) + "|";
    s_calls.push_back(call);
  }

  krInstruction* m_pDecoder = nullptr;
  static inline std::vector<std::string> s_calls;
};

TEST_F(krInstructionTest, NamesMatchWithoutCaseAndPrintJoinsParameters) {
  LogCapture log;
  // The tab separates words like a space and the line end is dropped. krprint puts a space after
  // each parameter, hence the one at the end of the message.
  EXPECT_TRUE(m_pDecoder->Execute("KRPRINT hello\tworld\r\n"));
  EXPECT_TRUE(log.Has(krLOG_TRACE, "hello world "));
}

TEST_F(krInstructionTest, ParameterCountsAreChecked) {
  LogCapture log;
  // The two numbers are the least and the most parameters, not counting the name itself.
  krInstructionDesc desc = {"Pair", Record, 2, 3, "two or three"};
  ASSERT_TRUE(m_pDecoder->Register(desc));
  struct Case {
    const char* line;
    bool run;
    const char* message;
  } cases[] = {
      {"pair a", false, "Not enough parameters for pair: 1 parameters entered, 2 required"},
      {"PAIR a b c d", false, "Too much parameters for pair: 4 parameters entered, max 3"},
      {"krDataLibPath a b", false, "Too much parameters for krdatalibpath: 2 parameters entered, max 1"},
      {"nothing here", false, "Code inconnu: nothing here"},
      {"Pair a b", true, nullptr},
  };
  for (const Case& c : cases) {
    // Without this, a message left by an earlier case could satisfy the check of a later one.
    log.Clear();
    EXPECT_EQ(m_pDecoder->Execute(c.line), c.run) << c.line;
    if (c.message) {
      EXPECT_TRUE(log.Has(krLOG_TRACE, c.message)) << c.line;
    }
  }
  // Only the last case reached Record; the refused lines were stopped before the handler was
  // called.
  ASSERT_EQ(s_calls.size(), 1u);
  EXPECT_EQ(s_calls[0], "Pair|a|b|");  // word 0 as typed
  // A line without a word runs nothing and gives false.
  EXPECT_FALSE(m_pDecoder->Execute(" \t "));
  EXPECT_FALSE(m_pDecoder->Execute(""));
}

TEST_F(krInstructionTest, FolderInstructionsAppendToTheGlobalLists) {
  LogCapture log;
  krGlobals* globals = krGlobals::Instance();
  krStringArray* search = globals ? globals->GetSearchFolders() : nullptr;
  krStringArray* second = globals ? globals->GetSecondFolders() : nullptr;
  // The lists belong to the process and may already have entries, so the checks count from the
  // size found here.
  size_t searchCount = search ? search->size() : 0;
  size_t secondCount = second ? second->size() : 0;
  // The result tells that the instruction ran, not that it achieved anything: it is true even when
  // there is no list to add to.
  EXPECT_TRUE(m_pDecoder->Execute("krDataLibPath ../Data/Extra"));
  EXPECT_TRUE(m_pDecoder->Execute("krAddZipFile extra.zip"));
  if (!search || !second) {
    EXPECT_TRUE(log.HasPart(krLOG_TRACE, "no folder list to add"));
    return;
  }
  ASSERT_EQ(search->size(), searchCount + 1);
  EXPECT_STREQ(search->back().GetText(), "../Data/Extra");
  ASSERT_EQ(second->size(), secondCount + 1);
  EXPECT_STREQ(second->back().GetText(), "extra.zip");
  // Takes the entries out again, so later users of the global lists do not find them.
  search->pop_back();
  second->pop_back();
}

TEST_F(krInstructionTest, RegistrationReplacesAndCarriesUserData) {
  // A lambda without captures can reach only a static variable. Its own address serves as the user
  // data, which makes the expected value easy to recognise.
  static void* seen;
  krInstructionUserDesc desc = {"Console", [](krStringArray&, void* user) { seen = user; }, 0, -1, &seen, "help"};
  ASSERT_TRUE(m_pDecoder->RegisterWithUserData(desc));
  EXPECT_TRUE(m_pDecoder->Execute("console"));
  EXPECT_EQ(seen, &seen);
  // The name differs only in case, so this takes the place of the first handler; the next call
  // arrives in Record.
  krInstructionDesc plain = {"CONSOLE", Record, 0, 0, "replaced"};
  ASSERT_TRUE(m_pDecoder->Register(plain));
  EXPECT_TRUE(m_pDecoder->Execute("Console"));
  EXPECT_EQ(s_calls.size(), 1u);
}

TEST_F(krInstructionTest, UnterminatedFieldsAreRefused) {
  LogCapture log;
  krInstructionDesc desc = {"", Record, 0, 0, ""};
  // Fills the whole array and leaves no terminating zero, so Register must check the length within
  // the field instead of reading on.
  std::memset(desc.m_name, 'x', sizeof(desc.m_name));
  EXPECT_FALSE(m_pDecoder->Register(desc));
  krInstructionDesc help = {"LongHelp", Record, 0, 0, ""};
  std::memset(help.m_help, 'h', sizeof(help.m_help));
  EXPECT_FALSE(m_pDecoder->Register(help));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "longer than 31 characters, refused"));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "help text of LongHelp longer than 255 characters, refused"));
  // A refused description leaves nothing registered under its name.
  EXPECT_FALSE(m_pDecoder->Execute("LongHelp"));
}

TEST_F(krInstructionTest, FilesDropCommentsAndBlankLinesAndStopOnLoops) {
  LogCapture log;
  TempFolder dir;
  krInstructionDesc desc = {"Rec", Record, 0, -1, ""};
  m_pDecoder->Register(desc);
  // Mixes both kinds of line end, a comment line, a comment after words, a line of blanks only,
  // and a last line without a line end.
  WriteFile(dir / "start.ini",
            "// settings\r\n"
            "rec a // b c\r\n"
            "   \t\n"
            "rec   d  \n"
            "krInclude " +
                dir.Path() +
                "/more.ini\n"
                "rec e");
  // Closes the loop under a name in other case, which must still be recognised as the file already
  // running.
  WriteFile(dir / "more.ini", "rec inner\nkrInclude " + dir.Path() + "/START.INI\n");
  EXPECT_TRUE(m_pDecoder->ExecuteFile((dir / "start.ini").c_str()));
  // An included file runs at the place of its krInclude, so inner comes before e. The refused loop
  // does not stop the files around it.
  EXPECT_EQ(s_calls, (std::vector<std::string>{"rec|a|", "rec|d|", "rec|inner|", "rec|e|"}));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "is already being executed"));
  EXPECT_FALSE(log.HasPart(krLOG_TRACE, "Code inconnu"));

  log.Clear();
  EXPECT_FALSE(m_pDecoder->ExecuteFile((dir / "none.ini").c_str()));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't read " + (dir / "none.ini")));
}

// Files that include one another in a fan-out (eight includes per file,
// sixteen files deep) would run for ever: one top-level file runs a bounded
// number of files and lines, with one log line, and the next one starts afresh.
TEST_F(krInstructionTest, IncludeFanOutAndLongFilesAreBounded) {
  LogCapture log;
  TempFolder dir;
  krInstructionDesc desc = {"Rec", Record, 0, -1, ""};
  m_pDecoder->Register(desc);
  // Levels 0 to 14 each hold one rec line and eight includes, so unlimited running would reach
  // level15.txt 8^15 times, about 35 million million.
  for (int level = 0; level < 15; ++level) {
    std::string text = "rec " + std::to_string(level) + "\n";
    for (int i = 0; i < 8; ++i) text += "krInclude " + (dir / ("level" + std::to_string(level + 1) + ".txt")) + "\n";
    WriteFile(dir / ("level" + std::to_string(level) + ".txt"), text);
  }
  WriteFile(dir / "level15.txt", "rec leaf\n");
  EXPECT_TRUE(m_pDecoder->ExecuteFile((dir / "level0.txt").c_str()));
  EXPECT_EQ(s_calls.size(), krINSTRUCTION_MAX_FILES);  // one "rec" line per file run
  std::vector<std::string> failed = log.On(krLOG_FAILED);
  // The first 13 files are levels 0 to 12. Three complete level 13 branches of 73 files make 232,
  // and the fourth branch reaches file 256 at a level15.txt; the next one is refused. The many
  // includes refused after that add no further log lines.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], "krInstruction::ExecuteFile : " + (dir / "level15.txt") +
                           " not run, more than 256 files run from one instruction file");

  std::string many;
  for (u32 i = 0; i < krINSTRUCTION_MAX_LINES / 2; ++i) many += "rec\n";
  WriteFile(dir / "many.txt", many);
  WriteFile(dir / "twice.txt", "krInclude " + (dir / "many.txt") + "\nkrInclude " + (dir / "many.txt") + "\nrec end\n");
  log.Clear();
  s_calls.clear();
  EXPECT_TRUE(m_pDecoder->ExecuteFile((dir / "twice.txt").c_str()));
  // Two lines of twice.txt ran: the second include stops one line short.
  EXPECT_EQ(s_calls.size(), krINSTRUCTION_MAX_LINES - 2);
  failed = log.On(krLOG_FAILED);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], "krInstruction::ExecuteFile : " + (dir / "many.txt") +
                           " stops, more than 16384 lines run from one instruction file");

  s_calls.clear();
  EXPECT_TRUE(m_pDecoder->ExecuteFile((dir / "level15.txt").c_str()));
  EXPECT_EQ(s_calls, std::vector<std::string>{"rec|leaf|"});
}

TEST_F(krInstructionTest, HelpWritesTheListingInTheCurrentFolderOnly) {
  LogCapture log;
  TempFolder dir;
  fs::create_directory(dir / "sub");
  // Declared after dir, so it is destroyed before it.
  CurrentFolder here(dir / "sub");
  krInstructionDesc desc = {"AVeryLongInstructionName", Record, 2, -1, "long one"};
  m_pDecoder->Register(desc);
  // Covers a way up, the dot names, both kinds of slash, a drive letter and an absolute path.
  // Execute still gives true, since only the listing is refused.
  for (const std::string& refused :
       {std::string("../escape"), std::string(".."), std::string("."), std::string("sub/list"),
        std::string("sub\\list"), std::string("c:list"), dir / "absolute"}) {
    log.Clear();
    EXPECT_TRUE(m_pDecoder->Execute(("help " + refused).c_str()));
    EXPECT_EQ(log.On(krLOG_TRACE),
              std::vector<std::string>{"Help : " + refused +
                                       " is not a file name of the current folder, no listing written"});
  }
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
  // The folder above holds nothing but sub, so "../escape" did not write there either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

  // A name without an extension gets .txt, one with an extension is kept, and no name at all gives
  // intruction.txt, spelled this way.
  EXPECT_TRUE(m_pDecoder->Execute("help listing"));
  EXPECT_TRUE(m_pDecoder->Execute("help named.log"));
  EXPECT_TRUE(m_pDecoder->Execute("Help"));
  std::string listing = ReadFile(dir / "sub/intruction.txt");
  EXPECT_EQ(ReadFile(dir / "sub/listing.txt"), listing);
  EXPECT_EQ(ReadFile(dir / "sub/named.log"), listing);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 3);
  // Names are listed in lower case and padded to 20 columns. The name of 24 characters is not cut,
  // and its help text still starts after 32 characters like the others.
  EXPECT_NE(listing.find("krprint              (1,-1)     Display the parameters as a trace\n"), std::string::npos);
  EXPECT_NE(listing.find("krdatalibpath        (1,1)      Add the path of the data for krLib : krDataLibPath <Path>\n"),
            std::string::npos);
  EXPECT_NE(listing.find("averylonginstructionname (2,-1) long one\n"), std::string::npos);
  krString text;
  m_pDecoder->GetListing(text);
  EXPECT_EQ(listing, text.GetText());
}

TEST_F(krInstructionTest, SecondInitOnlyLogs) {
  LogCapture log;
  InitDecodeInstruction();
  EXPECT_EQ(krInstruction::Instance(), m_pDecoder);
  // The accented letter is the single byte E9, so the text must match byte for byte and is not
  // UTF-8.
  EXPECT_TRUE(log.Has(krLOG_WARNING, "InitDecodeInstruction appel\xE9 deux fois"));
}

}  // namespace
