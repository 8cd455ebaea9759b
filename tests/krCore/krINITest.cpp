/*
 * Pins down how krINI reads text and finds keys. The first fixture parses text held in memory and
 * covers trimming, macros, typed getters, colors and key validation; the second writes small files
 * to a temporary folder and covers parents, heritage loops, scrambled text, archives and byte
 * order. A lookup leaves its result in the object's current value, so many checks call a getter
 * first and read Value() afterwards, and another lookup in between would change what they see.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "krCore/krConfigTestSupport.h"

using namespace krConfigTest;

namespace {

krString Text(const char* s) { return krString(s); }

// Copies the text out, so the result stays usable after a later lookup has replaced the current
// value.
std::string Value(const krINI& ini) { return ini.GetCurrentValue().GetText(); }

class krINITest : public ::testing::Test {
 protected:
  void Parse(const char* text, bool ordered = false) { m_ini.LoadFromText(Text(text), ordered); }
  // Drops the found flag: a missing key shows up only as the default text. Tests that care about
  // the difference call GetString directly.
  std::string Get(const char* section, const char* key, const char* def = nullptr) {
    m_ini.GetString(section, key, def);
    return Value(m_ini);
  }
  // gtest builds a new fixture for each test, so nothing parsed in one test reaches the next, but
  // repeated Parse calls within a test go to the same object.
  krINI m_ini;
};

TEST_F(krINITest, KeyLinesAreTrimmedStrippedAndUnquoted) {
  // A ';' starts a note only outside quotes, the first '=' ends the key, so Eq reads a=b, and a
  // repeated key takes the later value even when its case differs.
  Parse(
      "junk = before any section\n"
      "[Main]\n"
      "  Speed = \"12\" ; a note\n"
      "Name = \"a;b\" ; the quoted ';' stays\n"
      "Plain = some words   \n"
      "\tTabbed\t=\tx\t\n"
      "Half = \"abc\n"
      "NoEquals\n"
      "Twice = 1\n"
      "twice = 2\n"
      "Empty =\n"
      "Eq = a=b\n");
  // Half has an opening quote and no closing one; the last character is cut as if it were the
  // quote, so "abc reads as ab.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"SPEED", "12"}, {"Name", "a;b"}, {"plain", "some words"}, {"TABBED", "x"},
               {"Half", "ab"},  {"TWICE", "2"},  {"Empty", ""},           {"Eq", "a=b"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(m_ini.GetString("main", c.key)) << c.key;
    EXPECT_EQ(Value(m_ini), c.value) << c.key;
  }
  EXPECT_FALSE(m_ini.GetString("MAIN", "NoEquals"));
  // The key ahead of the first header is dropped, not filed under a section without a name.
  EXPECT_FALSE(m_ini.HasOwnSection(""));
  EXPECT_EQ(m_ini.GetSectionCount(), 1u);
}

TEST_F(krINITest, RepeatedSectionIsReportedAndItsKeysJoinTheFirst) {
  LogCapture log;
  Parse("[abc]\nA = 1\n[ABC]\nB = 2\n");
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "Section [ABC] already exist in"));
  // Section names that differ only in case are one section, so the second header adds no entry and
  // B is found under any spelling.
  EXPECT_EQ(m_ini.GetSectionCount(), 1u);
  EXPECT_EQ(Get("Abc", "a"), "1");
  EXPECT_EQ(Get("Abc", "b"), "2");
}

TEST_F(krINITest, HeaderWithoutClosingBracketDropsItsKeys) {
  LogCapture log;
  Parse("[Good]\nA = 1\n[Broken\nB = 2\n[Next]\nC = 3\n");
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "Section header without ']'"));
  // Keys after the broken header must not slide into the section before it; they are lost until
  // the next good header.
  EXPECT_FALSE(m_ini.GetString("Good", "B"));
  EXPECT_FALSE(m_ini.HasOwnSection("Broken"));
  EXPECT_EQ(Get("Next", "C"), "3");
}

TEST_F(krINITest, OverlongNamesAreRefused) {
  LogCapture log;
  std::string longKey(300, 'K');
  std::string longSection(300, 'S');
  std::string text = "[Main]\n" + longKey + " = 1\nShort = 2\n[" + longSection + "]\nX = 3\n";
  Parse(text.c_str());
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "name of 300 characters refused"));
  EXPECT_EQ(Get("Main", "Short"), "2");
  // The refused section takes X with it, which leaves Main as the only one.
  EXPECT_EQ(m_ini.GetSectionCount(), 1u);
  // A refused key behaves like a missing one: the lookup returns false and the default text
  // becomes the current value.
  EXPECT_FALSE(m_ini.GetString("Main", longKey.c_str(), "dflt"));
  EXPECT_EQ(Value(m_ini), "dflt");
  // 255 characters is a length that must still be accepted, so a smaller limit or an off-by-one in
  // it would fail here.
  std::string exact(255, 'k');
  text = "[Main]\n" + exact + " = ok\n";
  Parse(text.c_str());
  EXPECT_EQ(Get("Main", exact.c_str()), "ok");
}

TEST_F(krINITest, DefaultSectionAndMacros) {
  Parse(
      "[#DEFINE]\nCOLOR = red\nSELF = #SELF\nLOOP = #LOOP and #LOOP\n"
      "[#DEFAULT]\nPaint = #COLOR paint\nMissing = #NOPE\nRecursive = #Recursive\nSelfie = #SELF\n"
      "[Main]\nDirect = #COLOR paint\n");
  EXPECT_EQ(Get("Main", "Direct"), "#COLOR paint");  // found in its section: as stored
  // Main has no Paint, so it comes from #DEFAULT, where macros are expanded: #COLOR becomes red.
  EXPECT_TRUE(m_ini.GetString("Main", "Paint"));
  EXPECT_EQ(Value(m_ini), "red paint");
  // An undefined macro is replaced by a fixed marker text, not by nothing.
  EXPECT_EQ(Get("Main", "Missing"), "#ValueNotFound");
  // A macro value naming a macro is inserted as written, never expanded again.
  EXPECT_EQ(Get("Main", "Selfie"), "#SELF");
  // A value that names its own key as a macro comes back as written, unlike Missing, which gets
  // the marker.
  EXPECT_EQ(Get("Other", "Recursive"), "#Recursive");
  // A default text is expanded too.
  EXPECT_FALSE(m_ini.GetString("Main", "Nothing", "#COLOR #LOOP"));
  // LOOP contains its own name twice, but inserted text is not scanned again, so the expansion
  // ends after one pass.
  EXPECT_EQ(Value(m_ini), "red #LOOP and #LOOP");
}

TEST_F(krINITest, TypedGettersAndTheNotFoundCallback) {
  // The callback captures nothing, so what it records has to be static. The count is reset because
  // statics outlive a single run of the test.
  static int calls;
  static std::string lastKey;
  calls = 0;
  Parse("[Main]\nInt = -42\nFloat = 2.5\nBool = 3\nOff = 2\nBig = 99999999999\nList = 1 2\t3\nFloats = 0.5 -1\n");
  m_ini.SetNotFoundCallback([](krINI*, const char*, const char* key) {
    ++calls;
    lastKey = key;
  });
  EXPECT_EQ(m_ini.GetInt("Main", "Int", 0), -42);
  // 99999999999 does not fit in 32 bits; the result stops at the largest i32 and does not wrap.
  EXPECT_EQ(m_ini.GetInt("Main", "Big", 0), 0x7FFFFFFF);
  EXPECT_FLOAT_EQ(m_ini.GetFloat("Main", "Float", 0.f), 2.5f);
  // 3 reads as true and 2 as false, so being non-zero is not what decides. The default passed is
  // the opposite of the expected result both times.
  EXPECT_TRUE(m_ini.GetBool("Main", "Bool", false));
  EXPECT_FALSE(m_ini.GetBool("Main", "Off", true));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(m_ini.GetInt("Main", "Count", 7), 7);
  EXPECT_EQ(calls, 1);
  // The callback gets the key in upper case, whatever the caller wrote.
  EXPECT_EQ(lastKey, "COUNT");

  krIntList ints;
  EXPECT_EQ(m_ini.GetIntList("Main", "List", ints), 3u);
  EXPECT_EQ(ints[2], 3);
  krFloatList floats;
  EXPECT_EQ(m_ini.GetFloatList("Main", "Floats", floats), 2u);
  EXPECT_FLOAT_EQ(floats[1], -1.f);
  krStringList words;
  EXPECT_EQ(m_ini.GetStringList("Main", "List", words), 3u);
  EXPECT_STREQ(words[1].GetText(), "2");
  // The list still holds three numbers from the call above; a missing key has to empty it as well
  // as return 0.
  EXPECT_EQ(m_ini.GetIntList("Main", "None", ints), 0u);
  EXPECT_TRUE(ints.empty());
}

TEST_F(krINITest, Colors) {
  Parse(
      "[#DEFAULT]\nInherited = 1 2 3\n"
      "[C]\nTwo = 10 20\nFour = 10 20 30 40\nFive = 1 2 3 4 5\nNone =\nWide = 256 -1\n");
  // The packing is alpha, red, green, blue from the top byte down, and parts not given are 255.
  // Four = 10 20 30 40 gives 28 0A 14 1E in hex, with 40 as alpha. Wide keeps only the low byte of
  // its parts: 256 becomes 00 and -1 becomes FF. Five values, or none, give plain white.
  struct Case {
    const char* key;
    u32 color;
  } cases[] = {{"Two", 0xFF0A14FFu},  {"Four", 0x280A141Eu},    {"Five", 0xFFFFFFFFu},
               {"None", 0xFFFFFFFFu}, {"Missing", 0xFFFFFFFFu}, {"Wide", 0xFF00FFFFu}};
  for (const Case& c : cases) EXPECT_EQ(m_ini.GetColor("C", c.key), c.color) << c.key;
  EXPECT_EQ(m_ini.GetColorWithDefault("C", "Missing", 0x12345678u), 0x12345678u);
  // A key found through #DEFAULT counts as found, so the caller's color is ignored.
  EXPECT_EQ(m_ini.GetColorWithDefault("C", "Inherited", 0x12345678u), 0xFF010203u);
}

TEST_F(krINITest, TypedKeysAreValidatedAgainstTheirCompanion) {
  TempFolder dir;
  WriteFile(dir / "sounds/click.wav", "x");
  std::string text =
      "[K]\nCount#TYPE = INT 1 5\nCount = 5\nOver = 6\nOver#TYPE = int 1 5\n"
      "Ratio#TYPE = FLOAT 0 1\nRatio = 1.5\n"
      "Mode#TYPE = ENUM Fast slow\nMode = SLOW\nBad = medium\nBad#TYPE = ENUM fast slow\n"
      "Open#TYPE = INT 3\nOpen = 100\n"
      "Sound#TYPE = FILE \"" +
      dir.Path() + "/sounds\" \".wav\"\nSound = click\nLost = gone\nLost#TYPE = FILE \"" + dir.Path() +
      "/sounds\" \".wav\"\nNoSound = \nNoSound#TYPE = FILE \"x\" \".wav\"\n"
      "Script#TYPE = SCRIPT\nScript = anything\n";
  Parse(text.c_str());
  // The #TYPE companion may stand before or after its key. Bounds are inclusive, as 5 passes INT 1
  // 5 and 6 does not; ENUM ignores case; FILE joins folder, value and extension, so click means
  // click.wav, while an empty value passes. With a single number after INT, 100 is accepted, and a
  // key without a companion is valid.
  struct Case {
    const char* key;
    i32 type;
    bool valid;
  } cases[] = {
      {"Count", krINI_TYPE_INT, true},     {"Over", krINI_TYPE_INT, false},   {"Ratio", krINI_TYPE_FLOAT, false},
      {"Mode", krINI_TYPE_ENUM, true},     {"Bad", krINI_TYPE_ENUM, false},   {"Open", krINI_TYPE_INT, true},
      {"Sound", krINI_TYPE_FILE, true},    {"Lost", krINI_TYPE_FILE, false},  {"NoSound", krINI_TYPE_FILE, true},
      {"Script", krINI_TYPE_SCRIPT, true}, {"Untyped", krINI_TYPE_NONE, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(m_ini.GetKeyType("K", c.key), c.type) << c.key;
    EXPECT_EQ(m_ini.ValidateKey("K", c.key), c.valid) << c.key;
    EXPECT_EQ(m_ini.CheckTypedKey("K", c.key), c.valid) << c.key;
  }
  m_ini.ValidateKey("K", "Mode");
  EXPECT_EQ(Value(m_ini), "SLOW");  // the value is left in the current value
  // The typed check leaves the value only for the four checked types.
  EXPECT_TRUE(m_ini.CheckTypedKey("K", "Mode"));
  EXPECT_EQ(Value(m_ini), "SLOW");
  // A failed check leaves the value too, so the caller can still read the 6 that was refused.
  EXPECT_FALSE(m_ini.CheckTypedKey("K", "Over"));
  EXPECT_EQ(Value(m_ini), "6");
  EXPECT_TRUE(m_ini.CheckTypedKey("K", "Script"));
  EXPECT_EQ(Value(m_ini), "");
  Parse("[K]\nPlain = middle\n");
  EXPECT_TRUE(m_ini.CheckTypedKey("K", "Plain"));
  EXPECT_EQ(Value(m_ini), "");
}

TEST_F(krINITest, OrderedLoadKeepsSectionNames) {
  Parse("[b]\n[A]\n[#DEFINE]\n", true);
  EXPECT_TRUE(m_ini.IsOrdered());
  // Names are kept in upper case and numbered in file order, special sections included; an index
  // past the end gives null.
  EXPECT_STREQ(m_ini.GetSectionName(0), "B");
  EXPECT_STREQ(m_ini.GetSectionName(2), "#DEFINE");
  EXPECT_EQ(m_ini.GetSectionName(3), nullptr);
  EXPECT_TRUE(m_ini.IsSpecialSection("#define"));
  EXPECT_FALSE(m_ini.IsSpecialSection("A"));
}

// ---------------------------------------------------------------------------
// Files and parents.

class krINIFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return m_dir / name; }
  void Write(const std::string& name, const std::string& text) { WriteFile(Path(name), text); }
  TempFolder m_dir;
};

TEST_F(krINIFileTest, MissingFileLeavesTheObjectEmptyAndAFileReloadsUnderItsOwnName) {
  krINI ini;
  EXPECT_FALSE(ini.Load(Path("none.ini").c_str()));
  EXPECT_FALSE(ini.IsLoaded());
  EXPECT_EQ(ini.GetSectionCount(), 0u);
  Write("a.ini", "[S]\nK = 1\n");
  ASSERT_TRUE(ini.Load(Path("a.ini").c_str()));
  Write("a.ini", "[S]\nK = 2\n");
  // The path comes from the object's own stored name, which Load replaces, so it must be used
  // before it is lost. Reading 2 shows that the file was really read again.
  ASSERT_TRUE(ini.Load(ini.GetFileName().GetText()));
  EXPECT_EQ(ini.GetInt("S", "K", 0), 2);
}

TEST_F(krINIFileTest, ParentsSupplyKeysWithTheirOwnMacros) {
  Write("child.ini",
        "[#INCLUDE]\nFILE0 = sub/parent.ini\nFILE2 = skipped.ini\n"
        "[#DEFINE]\nWHO = child\n"
        "[Main]\nOwn = mine\n");
  // Parent paths are relative to the file that names them: grand.ini is looked for in sub, beside
  // parent.ini, not beside child.ini.
  Write("sub/parent.ini",
        "[#INCLUDE]\nFILE0 = grand.ini\n"
        "[#DEFINE]\nWHO = parent\n"
        "[#DEFAULT]\nDefaulted = from #WHO\n"
        "[Main]\nInherited = by #WHO\n[Only]\nX = 1\n");
  Write("sub/grand.ini", "[Deep]\nKey = grand\n");
  krINI ini;
  ASSERT_TRUE(ini.Load(Path("child.ini").c_str()));
  ASSERT_EQ(ini.GetParentCount(), 1u);  // FILE1 is missing: FILE2 is not read
  EXPECT_EQ(ini.GetParent(0)->GetParentCount(), 1u);
  ini.GetString("Main", "Own");
  EXPECT_EQ(Value(ini), "mine");
  // A parent's section value is expanded with the child's macros, its
  // default value with the parent's.
  ini.GetString("Main", "Inherited");
  EXPECT_EQ(Value(ini), "by child");
  ini.GetString("Main", "Defaulted");
  EXPECT_EQ(Value(ini), "from parent");
  EXPECT_TRUE(ini.GetString("Deep", "Key"));
  EXPECT_EQ(Value(ini), "grand");
  EXPECT_TRUE(ini.HasSection("Only"));
  // HasSection climbs to the parents, HasOwnSection stops at this file.
  EXPECT_FALSE(ini.HasOwnSection("Only"));
  // The deep raw lookup also climbs but expands nothing, so #WHO is still in the text.
  EXPECT_TRUE(ini.GetRawValueDeep("Main", "Defaulted"));
  EXPECT_EQ(Value(ini), "from #WHO");
  krString out;
  // The plain raw lookup does not climb, and Inherited is stored only in the parent.
  EXPECT_FALSE(ini.GetRawValue("Main", "Inherited", out));

  krStringList names;
  ini.CollectParentNames(names, true);
  // With true the list goes on past the direct parents, nearest first.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(std::string(names[0].GetText()).find("parent.ini"), std::string::npos);
  EXPECT_NE(std::string(names[1].GetText()).find("grand.ini"), std::string::npos);
}

TEST_F(krINIFileTest, DefaultSectionNamesParentsOnlyWithAnIncludeSection) {
  Write("a.ini", "[#INCLUDE]\n[#DEFAULT]\nFILE0 = b.ini\n");
  Write("b.ini", "[S]\nK = b\n");
  Write("c.ini", "[#DEFAULT]\nFILE0 = b.ini\n");
  krINI a, c;
  ASSERT_TRUE(a.Load(Path("a.ini").c_str()));
  // FILE0 stands only in #DEFAULT, but the empty #INCLUDE section is enough for it to be taken as
  // a parent. In c.ini, which has no such section, the same line is an ordinary default.
  EXPECT_EQ(a.GetParentCount(), 1u);
  EXPECT_TRUE(a.GetString("S", "K"));
  ASSERT_TRUE(c.Load(Path("c.ini").c_str()));
  EXPECT_EQ(c.GetParentCount(), 0u);
}

TEST_F(krINIFileTest, FailedParentIsReportedAndKeptEmpty) {
  LogCapture log;
  Write("a.ini", "[#INCLUDE]\nFILE0 = missing.ini\nFILE1 = b.ini\n[S]\nK = a\n");
  Write("b.ini", "[S]\nL = b\n");
  krINI ini;
  // Load reports false although the rest is usable: the failed parent keeps its slot, FILE1 is
  // still read, and keys from both good files are found.
  EXPECT_FALSE(ini.Load(Path("a.ini").c_str()));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "Initialization failed in heritage when loading file missing.ini"));
  EXPECT_EQ(ini.GetParentCount(), 2u);
  EXPECT_TRUE(ini.GetString("S", "K"));
  EXPECT_TRUE(ini.GetString("S", "L"));
}

TEST_F(krINIFileTest, HeritageLoopsAndDeepChainsStop) {
  LogCapture log;
  // SELF.INI differs from the loaded name only in case and must still be recognized as the same
  // file. The next pair closes its loop through a second file.
  Write("self.ini", "[#INCLUDE]\nFILE0 = SELF.INI\n[S]\nK = 1\n");
  Write("a.ini", "[#INCLUDE]\nFILE0 = b.ini\n");
  Write("b.ini", "[#INCLUDE]\nFILE0 = ./a.ini\n[S]\nK = b\n");
  krINI self, a;
  EXPECT_FALSE(self.Load(Path("self.ini").c_str()));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "is already in the heritage chain"));
  EXPECT_TRUE(self.GetString("S", "K"));
  EXPECT_FALSE(a.Load(Path("a.ini").c_str()));
  EXPECT_TRUE(a.GetString("S", "K"));  // b.ini itself loaded

  for (int i = 0; i < 40; ++i)
    Write("chain" + std::to_string(i) + ".ini",
          "[#INCLUDE]\nFILE0 = chain" + std::to_string(i + 1) + ".ini\n[S]\nK" + std::to_string(i) + " = x\n");
  // Emptied so that the message looked for next can only come from the long chain.
  log.Clear();
  krINI chain;
  EXPECT_FALSE(chain.Load(Path("chain0.ini").c_str()));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "heritage deeper than"));
  // The limit counts the first file, so chain0 to chain31 are loaded and K32 is out of reach. The
  // load fails, but what was read before the limit stays.
  EXPECT_TRUE(chain.GetString("S", "K31"));  // 32 files in the chain
  EXPECT_FALSE(chain.GetString("S", "K32"));
}

TEST_F(krINIFileTest, ResolverNamesTheParents) {
  // Static because the resolver below captures nothing.
  static std::string folder;
  folder = m_dir.Path() + "/resolved/";
  Write("resolved/base.ini", "[#INCLUDE]\nFILE0 = more\n[S]\nBase = 1\n");
  Write("resolved/more.ini", "[S]\nMore = 2\n");
  Write("top.ini", "[#INCLUDE]\nFILE0 = base\n");
  krINI ini;
  // The resolver turns the value base into the folder, base and .ini. It is handed down to the
  // parents as well, since base.ini names its own parent just as more.
  ASSERT_TRUE(ini.LoadWithResolver(
      Path("top.ini").c_str(),
      [](const krString& value, krString& path) {
        path = folder.c_str();
        path.Append(value);
        path.AppendText(".ini");
      },
      false));
  EXPECT_TRUE(ini.GetString("S", "Base"));
  EXPECT_TRUE(ini.GetString("S", "More"));
  EXPECT_EQ(ini.GetParent(0)->GetParentCount(), 1u);
}

TEST_F(krINIFileTest, ScrambledFilesAreReadPlain) {
  std::string plain = "[Main]\nKey = secret value\nEuro = 5 \x80\n";
  std::string scrambled = plain;
  // The addition wraps within a byte, so 0x80 becomes 0. A reader that stopped at a zero byte
  // would lose the end of the file.
  for (char& c : scrambled) c = static_cast<char>(static_cast<u8>(c) + krINI_SCRAMBLE_OFFSET);
  Write("s.ini", scrambled);
  krINI ini;
  ASSERT_TRUE(ini.Load(Path("s.ini").c_str()));
  EXPECT_TRUE(ini.GetString("main", "key"));
  EXPECT_EQ(Value(ini), "secret value");
  EXPECT_TRUE(ini.GetString("main", "euro"));  // a byte scrambled to 0 is restored
  EXPECT_EQ(Value(ini), "5 \x80");

  krString text("\xDB\xCD");  // "[M" scrambled
  UnscrambleText(text, false);
  EXPECT_STREQ(text.GetText(), "[M");
  UnscrambleText(text, false);  // plain text is left alone unless forced
  EXPECT_STREQ(text.GetText(), "[M");
  // The same offset added twice wraps round to the start, 5B to DB to 5B in hex, so a forced call
  // on plain text scrambles it.
  UnscrambleText(text, true);
  EXPECT_STREQ(text.GetText(), "\xDB\xCD");
}

TEST_F(krINIFileTest, CrLfFilesReadLikeLfFiles) {
  Write("crlf.ini", "[Main]\r\nKey = value\r\n");
  krINI ini;
  ASSERT_TRUE(ini.Load(Path("crlf.ini").c_str()));
  EXPECT_TRUE(ini.GetString("Main", "Key"));
  EXPECT_EQ(Value(ini), "value");
}

TEST_F(krINIFileTest, FilesAreReadFromMountedArchives) {
  // The registry is a core singleton: it stays until the core globals go.
  krFileZipDirManager* registry = krFileZipDirManager::Instance();
  // Built once and not deleted here; a later run in the same process finds it through Instance().
  if (!registry) registry = KR_NEW(krMEMCAT_DEFAULT, krFileZipDirManager);
  {
    std::string text = "[Main]\r\nFrom = archive\r\n";
    krFileZipDir zip;
    ASSERT_TRUE(zip.Open(Path("Pack.pak").c_str(), "wbpk"));
    krStreamBin stream;
    stream.Write(text.data(), 1, static_cast<u32>(text.size()));
    // Writing left the position at the end; without the rewind the archive would not be filled
    // from the first byte of the text.
    stream.Seek(0, 0);
    ASSERT_TRUE(zip.AddFileUndated("Config/Game.ini", &stream, static_cast<u32>(text.size()), false));
    // The archive is closed before it is mounted, so that the mount reads a finished file.
    zip.Close();
  }
  ASSERT_TRUE(registry->Mount(Path("Pack.pak").c_str()));
  krINI ini;
  // A mounted archive acts as a folder named after it without the extension, and case is ignored
  // along the whole path.
  EXPECT_TRUE(ini.Load(Path("pack/config/game.ini").c_str()));
  EXPECT_TRUE(ini.GetString("Main", "From"));
  EXPECT_EQ(Value(ini), "archive");  // the archive's CR arrives as a blank and is trimmed
}

TEST_F(krINIFileTest, HasKeyLooksInTheSectionTheDefaultsAndTheParents) {
  Write("parent.ini", "[#DEFINE]\nM = macro\n[S]\nInherited = from #M\n");
  Write("child.ini", "[#INCLUDE]\nFILE0 = parent.ini\n[#DEFAULT]\nDefaulted = d #M\n[S]\nOwn = o\n");
  krINI ini;
  ASSERT_TRUE(ini.Load(Path("child.ini").c_str()));
  // The order of the rows matters: a failed lookup leaves the current value alone, so the last two
  // still show the text left by Inherited.
  struct Case {
    const char* section;
    const char* key;
    bool found;
    const char* value;  // left in the current value, as stored
  } cases[] = {{"s", "own", true, "o"},
               {"S", "Defaulted", true, "d #M"},
               {"Other", "DEFAULTED", true, "d #M"},
               {"S", "Inherited", true, "from #M"},
               {"S", "Missing", false, "from #M"},
               {"Other", "Own", false, "from #M"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ini.HasKey(c.section, c.key), c.found) << c.key;
    EXPECT_EQ(Value(ini), c.value) << c.key;
  }
}

// A text that starts with FE FF is big-endian UTF-16, which 8-bit INI text
// cannot be: parent files and editable files report it before their text is
// unscrambled, then read it as bytes.
TEST_F(krINIFileTest, BigEndianUtf16FilesAreReported) {
  const std::string bigEndian = Utf16(u"[S]\nK = 1\n", true);
  Write("wide.ini", bigEndian);
  Write("child.ini", "[#INCLUDE]\nFILE0 = wide.ini\n[S]\nOwn = 1\n");
  Write("plain.ini", "[S]\nK = 1\n");
  // Counts exact matches of the message, so that a file reported twice would be noticed.
  auto reports = [](const LogCapture& log) {
    int n = 0;
    for (const std::string& m : log.On(krLOG_FAILED)) n += m == "MakeIntelByteOrder not defined";
    return n;
  };
  {
    LogCapture log;
    krINI ini;
    // The report does not make the load fail. Only the parent is wide, hence one message, and its
    // K cannot be found because zero bytes stand between the letters.
    EXPECT_TRUE(ini.Load(Path("child.ini").c_str()));
    EXPECT_EQ(reports(log), 1);
    EXPECT_TRUE(ini.GetString("S", "Own"));
    EXPECT_FALSE(ini.GetString("S", "K"));
  }
  {
    LogCapture log;
    krString text;
    EXPECT_TRUE(LoadFileToString(text, Path("wide.ini").c_str()));
    EXPECT_EQ(reports(log), 1);
    EXPECT_TRUE(LoadFileToString(text, Path("plain.ini").c_str()));
    // Still the one report from wide.ini: the plain file must not add another.
    EXPECT_EQ(reports(log), 1);
  }
  {
    LogCapture log;
    krIniEditable ini;
    EXPECT_TRUE(ini.Load(Path("wide.ini").c_str()));
    EXPECT_EQ(reports(log), 1);
  }
}

}  // namespace
