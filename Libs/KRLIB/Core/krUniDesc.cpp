/*
 * Loads keyed UTF-16 texts into hash tables and replaces those tables when the language changes.
 * The instruction handler stores the new folder and reloads; each table is then built by reading
 * its whole file, cutting the text at newlines and parsing one key and quoted value per line. The
 * manager owns the tables, and a reload deletes the old ones, so table and text pointers must not
 * be kept across it.
 */
#include "Core/krUniDesc.h"

#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krGlobals.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

void SetLanguage(krStringArray& words) {
  // The folder has to change before the reload, because Read builds each path from it.
  krUniDescManager* manager = krUniDescManager::Instance();
  if (!manager) return;
  manager->SetLanguageFolder(words[1].GetText());
  manager->Reload();
}

}  // namespace

// ---------------------------------------------------------------------------
// krUniDesc

krUniDesc::krUniDesc(const char* fileName, const char* groupName)
    : m_fileName(fileName), m_groupName(groupName), m_texts(100) {}

krUniDesc::~krUniDesc() = default;

bool krUniDesc::ReadUnicodeText(krFile& file, krWString& text) {
  u32 size = static_cast<u32>(file.GetLength());
  u8 mark[2] = {0, 0};
  bool swap = false;
  u32 skipped = 0;
  if (size >= 2 && file.Read(mark, 1, 2) == 2) {
    if (mark[0] == 0xFF && mark[1] == 0xFE) {
      skipped = 2;
    } else if (mark[0] == 0xFE && mark[1] == 0xFF) {
      skipped = 2;
      swap = true;
    } else {
      // The two bytes just read were text, not a mark, so reading starts over.
      file.Seek(0, 0);
    }
  } else {
    file.Seek(0, 0);
  }
  // A 9-byte file with a mark holds (9 - 2) / 2 = 3 units; one more is reserved for the
  // terminator.
  u32 units = (size - skipped) / 2;
  if (!text.Reserve(units + 1)) return false;
  krWChar* data = text.GetData();
  u32 got = units ? static_cast<u32>(file.Read(data, 2, units)) : 0;
  if (got > units) got = units;
  for (u32 i = 0; i < got; ++i) {
    u8* b = reinterpret_cast<u8*>(data + i);
    // Building the unit from its bytes gives the same result on any host: 41 00 unswapped and 00
    // 41 swapped both become 0x0041.
    data[i] = swap ? static_cast<krWChar>(b[0] << 8 | b[1]) : static_cast<krWChar>(b[1] << 8 | b[0]);
  }
  data[got] = 0;
  text.RecomputeLength();
  return true;
}

krUniDesc* krUniDesc::Read(const char* fileName, const char* groupName) {
  krString path;
  krUniDescManager* manager = krUniDescManager::Instance();
  if (manager && !manager->GetLanguageFolder().IsEmpty()) {
    path = manager->GetLanguageFolder();
    path.AppendChar('/');
  }
  path.AppendText(fileName);
  krFile file(path.GetText(), "rb");
  if (!file.IsOpen()) {
    KR_LOG(krLOG_FAILED, "Can't read %s", path.GetText());
    return nullptr;
  }
  krWString text;
  bool ok = ReadUnicodeText(file, text);
  file.Close();
  if (!ok) return nullptr;
  krUniDesc* table = KR_NEW(krMEMCAT_DEFAULT, krUniDesc, fileName, groupName);
  const krWChar* p = text.GetText();
  const krWChar* end = p + text.GetLength();
  // The bound is inclusive, so a final newline yields one last empty line, which ReadLine skips;
  // without a newline, p moves to end + 1 and the loop stops.
  while (p <= end) {
    const krWChar* nl = p;
    while (nl < end && *nl != '\n') ++nl;
    table->ReadLine(p, static_cast<u32>(nl - p));
    p = nl + 1;
  }
  return table;
}

void krUniDesc::ReadLine(const krWChar* line, u32 length) {
  const krWChar* p = line;
  const krWChar* end = line + length;
  while (p < end && krIsBlank(*p)) ++p;
  if (p == end) return;
  // The key runs to the first blank and the quote is sought only after it: A "b c" gives key A and
  // text b c, while A"b" is all key and is rejected.
  const krWChar* key = p;
  while (p < end && !krIsBlank(*p)) ++p;
  const krWChar* keyEnd = p;
  while (p < end && *p != '"') ++p;
  const krWChar* open = p;
  const krWChar* close = open < end ? open + 1 : end;
  while (close < end && *close != '"') ++close;
  if (open >= end || close >= end) {
    KR_LOG(krLOG_FAILED, "krUniDesc::ReadLine -> Key without unicode string");
    return;
  }
  krString name;
  if (name.Reserve(static_cast<u32>(keyEnd - key) + 1)) {
    for (const krWChar* c = key; c < keyEnd; ++c) name.GetData()[c - key] = static_cast<char>(*c & 0xFF);
    name.GetData()[keyEnd - key] = 0;
    name.RecomputeLength();
  }
  krWString value;
  // The quotes themselves are left out: with open at 2 and close at 6, n is 3. An empty pair gives
  // 0 and stores an empty text.
  u32 n = static_cast<u32>(close - open - 1);
  if (value.Reserve(n + 1)) {
    if (n) std::memcpy(value.GetData(), open + 1, n * sizeof(krWChar));
    value.GetData()[n] = 0;
    value.RecomputeLength();
  }
  bool inserted = false;
  TextMap::Node* node = m_texts.Insert(name, name, value, &inserted);
  // A repeated key keeps its node and takes the later text, so the last line wins.
  if (!inserted) node->m_value = std::move(value);
}

const krWString* krUniDesc::Find(const char* key) const {
  if (!key) return nullptr;
  return m_texts.Find(krString(key));
}

// ---------------------------------------------------------------------------
// krUniDescManager

krUniDescManager::krUniDescManager() : krProcessInstance(this) {}

krUniDescManager::~krUniDescManager() {
  for (krUniDesc* table : m_tables) KR_DELETE(table);
  m_tables.clear();
}

// Cutting first keeps the new name from being appended to the old one. With an empty folder, Read
// uses the bare file name.
void krUniDescManager::SetLanguageFolder(const char* folder) {
  m_languageFolder.Truncate(0);
  m_languageFolder.AppendText(folder);
}

krUniDesc* krUniDescManager::AddTable(const char* fileName, const char* groupName) {
  krUniDesc* table = krUniDesc::Read(fileName, groupName);
  if (!table) table = KR_NEW(krMEMCAT_DEFAULT, krUniDesc, fileName, groupName);
  m_tables.push_back(table);
  return table;
}

void krUniDescManager::Reload() {
  for (krUniDesc*& table : m_tables) {
    // The fresh table is complete before the old one is deleted, since the file and group names
    // come from the old one. An unreadable file leaves an empty table under the same names, not
    // the previous language's texts.
    krUniDesc* fresh = krUniDesc::Read(table->GetFileName().GetText(), table->GetGroupName().GetText());
    if (!fresh)
      fresh = KR_NEW(krMEMCAT_DEFAULT, krUniDesc, table->GetFileName().GetText(), table->GetGroupName().GetText());
    KR_DELETE(table);
    table = fresh;
  }
}

void InitUniDesc() {
  if (krUniDescManager::Instance()) return;
  krUniDescManager* manager = KR_NEW(krMEMCAT_DEFAULT, krUniDescManager);
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(manager);
  krInstruction* instruction = krInstruction::Instance();
  // The manager already exists here, so tables still work without a decoder; only the instruction
  // is unavailable.
  if (!instruction) {
    KR_LOG(krLOG_FAILED, "InitUniDesc : no instruction decoder to register krSetLanguage");
    return;
  }
  const krInstructionDesc desc = {"krSetLanguage", SetLanguage, 1, 1, "Choose the language given by parameter"};
  instruction->Register(desc);
}
