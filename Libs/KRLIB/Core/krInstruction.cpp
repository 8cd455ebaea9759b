/*
 * Turns lines of text into calls of registered handlers. Registering checks a descriptor and
 * copies it into an Entry kept under its lower-cased name; executing a line splits it at blanks,
 * finds the entry by the first word, checks the parameter count and calls the handler. Running a
 * file feeds its lines one by one through the same path, so a handler may itself run another file;
 * m_files is shared by such nested runs and bounds them. The listing walks the same map.
 */
#include "Core/krInstruction.h"

#include <cstdio>
#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"

namespace {

// There is no quoting: every run of non-blank characters is a word, so "give  sword 3" yields
// "give", "sword" and "3".
void SplitWords(const char* line, krStringArray& words) {
  const char* p = line;
  for (;;) {
    while (*p && krIsBlank(*p)) ++p;
    if (!*p) return;
    const char* w = p;
    while (*p && !krIsBlank(*p)) ++p;
    words.emplace_back();
    krString& word = words.back();
    // If the room cannot be had, the word stays in the array as an empty one, so the parameter
    // count still holds.
    if (word.Reserve(static_cast<u32>(p - w) + 1)) {
      std::memcpy(word.GetData(), w, static_cast<size_t>(p - w));
      word.GetData()[p - w] = 0;
      word.RecomputeLength();
    }
  }
}

// A name or help field must end within its size.
bool FieldFits(const char* field, u32 size, const char* what, const char* name) {
  // strnlen stops at size, so a field without a terminator is not read past its end; a
  // 32-character field holds at most 31.
  if (field && strnlen(field, size) < size) return true;
  // The name may be the very field that lacks its terminator, so the precision cuts it at 31
  // characters.
  KR_LOG(krLOG_FAILED, "krInstruction::Register : %s of %.*s longer than %u characters, refused", what,
         static_cast<int>(krINSTRUCTION_NAME_SIZE - 1), name ? name : "", size - 1);
  return false;
}

}  // namespace

krInstruction::krInstruction() : krProcessInstance(this), m_entries(100) {}

krInstruction::~krInstruction() {
  // The map holds plain pointers and owns the entries, so they are deleted before it is cleared.
  m_entries.ForEach([](const krString&, Entry* entry) { KR_DELETE(entry); });
  m_entries.Clear();
}

bool krInstruction::Store(const char* name, Entry* entry) {
  // Execute lowers its name too, so both sides hash the same text.
  krString key(name);
  key.ToLower();
  bool inserted = false;
  EntryMap::Node* node = m_entries.Insert(key, key, entry, &inserted);
  // The name is known already: the old entry is freed and replaced in its node, so a name never
  // has two entries.
  if (!inserted) {
    KR_DELETE(node->m_value);
    node->m_value = entry;
  }
  return true;
}

template <class Desc>
krInstruction::Entry* krInstruction::NewEntry(const Desc& desc) {
  if (!FieldFits(desc.m_name, krINSTRUCTION_NAME_SIZE, "name", desc.m_name) ||
      !FieldFits(desc.m_help, krINSTRUCTION_HELP_SIZE, "help text", desc.m_name))
    return nullptr;
  Entry* entry = KR_NEW(krMEMCAT_DEFAULT, Entry);
  entry->m_minimum = desc.m_minimum;
  entry->m_maximum = desc.m_maximum;
  entry->m_help = desc.m_help;
  return entry;
}

bool krInstruction::Register(const krInstructionDesc& desc) {
  Entry* entry = NewEntry(desc);
  if (!entry) return false;
  entry->m_pHandler = desc.m_pHandler;
  return Store(desc.m_name, entry);
}

bool krInstruction::RegisterWithUserData(const krInstructionUserDesc& desc) {
  Entry* entry = NewEntry(desc);
  if (!entry) return false;
  entry->m_pUserHandler = desc.m_pHandler;
  entry->m_pUserData = desc.m_pUserData;
  return Store(desc.m_name, entry);
}

bool krInstruction::Execute(const char* line) {
  if (!line) return false;
  krStringArray words;
  SplitWords(line, words);
  if (words.empty()) return false;
  krString name(words[0]);
  name.ToLower();
  Entry* const* found = m_entries.Find(name);
  if (!found) {
    KR_LOG(krLOG_TRACE, "Code inconnu: %s", line);
    return false;
  }
  const Entry* entry = *found;
  // The name is not counted: "give sword 3" has 2 parameters, which passes bounds (1,2) and fails
  // a minimum of 3.
  i32 count = static_cast<i32>(words.size()) - 1;
  if (count < entry->m_minimum) {
    KR_LOG(krLOG_TRACE, "Not enough parameters for %s: %d parameters entered, %d required", name.GetText(), count,
           entry->m_minimum);
    return false;
  }
  if (entry->m_maximum != krINSTRUCTION_NO_MAXIMUM && count > entry->m_maximum) {
    KR_LOG(krLOG_TRACE, "Too much parameters for %s: %d parameters entered, max %d", name.GetText(), count,
           entry->m_maximum);
    return false;
  }
  // Nothing is read from the entry once the handler is called, so a handler may register its own
  // name again, which deletes this entry.
  if (entry->m_pUserHandler) {
    entry->m_pUserHandler(words, entry->m_pUserData);
  } else if (entry->m_pHandler) {
    entry->m_pHandler(words);
  }
  return true;
}

bool krInstruction::ExecuteFile(const char* path) {
  if (!path) return false;
  // The scope lasts until this call returns, so files run by the handlers below are checked
  // against this one.
  krIncludeGuard::Scope scope(m_files, krString(path));
  switch (scope.GetResult()) {
    case krIncludeGuard::kOk:
      break;
    case krIncludeGuard::kCycle:
      KR_LOG(krLOG_FAILED, "krInstruction::ExecuteFile : %s is already being executed", path);
      return false;
    case krIncludeGuard::kTooDeep:
      KR_LOG(krLOG_FAILED, "krInstruction::ExecuteFile : %s included deeper than %u files", path,
             krINSTRUCTION_MAX_FILE_DEPTH);
      return false;
    case krIncludeGuard::kBudgetSpent:
      KR_LOG(krLOG_FAILED, "krInstruction::ExecuteFile : %s not run, more than %u files run from one instruction file",
             path, krINSTRUCTION_MAX_FILES);
      return false;
    case krIncludeGuard::kStopped:
      return false;
  }

  krFile file(path, "rt");
  if (!file.IsOpen()) {
    KR_LOG(krLOG_FAILED, "Can't read %s", path);
    return false;
  }
  krString text;
  u32 size = static_cast<u32>(file.GetLength());
  // The upper bound keeps size + 1 from wrapping to 0.
  if (size < 0xFFFFFFFFu && text.Reserve(size + 1)) {
    u32 read = size ? static_cast<u32>(file.Read(text.GetData(), 1, size)) : 0;
    // A text-mode read may give fewer characters than the file length, as line ends are
    // translated; the terminator follows what was read.
    text.GetData()[read < size ? read : size] = 0;
    text.RecomputeLength();  // 8-bit text ends at a NUL
  }
  // Closed before the lines run, so nested files do not keep their parents open.
  file.Close();
  text.StripComments("//");
  text.RemoveBlankLines();

  const char* p = text.GetText();
  krString line;
  while (*p) {
    const char* nl = std::strchr(p, '\n');
    u32 n = nl ? static_cast<u32>(nl - p) : static_cast<u32>(std::strlen(p));
    // Counted before the line runs. Stopping here still returns true; false means that no line of
    // this file was run.
    krIncludeGuard::Result budget = m_files.CountLine();
    if (budget == krIncludeGuard::kBudgetSpent)
      KR_LOG(krLOG_FAILED, "krInstruction::ExecuteFile : %s stops, more than %u lines run from one instruction file",
             path, krINSTRUCTION_MAX_LINES);
    if (budget != krIncludeGuard::kOk) break;
    if (line.Reserve(n + 1)) {
      std::memcpy(line.GetData(), p, n);
      line.GetData()[n] = 0;
      line.RecomputeLength();
      line.TrimTrailingWhitespace();
      // The result is ignored: an unknown or refused line does not stop the file.
      Execute(line.GetText());
    }
    p = nl ? nl + 1 : p + n;
  }
  return true;
}

void krInstruction::GetListing(krString& out) const {
  out.Truncate(0);
  m_entries.ForEach([&out](const krString& name, Entry* entry) {
    char head[96];
    int n = std::snprintf(head, sizeof(head), "%-20s (%d,%d) ", name.GetText(), entry->m_minimum, entry->m_maximum);
    if (n < 0) return;
    // snprintf gives the length it wanted, so a cut head is brought back to 95 before padding.
    // "give" with (1,2) takes 27 characters and is padded to 32.
    if (n >= static_cast<int>(sizeof(head))) n = static_cast<int>(sizeof(head)) - 1;
    while (n < 32) head[n++] = ' ';
    head[n] = 0;
    out.AppendText(head);
    out.Append(entry->m_help);
    out.AppendChar('\n');
  });
}

void krInstruction::WriteListing(const char* path) const {
  krFile file(path, "wt");
  if (!file.IsOpen()) return;
  krString listing;
  GetListing(listing);
  if (listing.GetLength()) file.Write(listing.GetText(), 1, listing.GetLength());
  file.Close();
}
