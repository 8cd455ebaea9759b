/*
 * Keeps the loaded localisation files as owned pointers and answers key lookups from them. Loading
 * compares identities to choose between refilling an existing entry and appending a new one.
 * Selecting stores an index into the same list, and entries are not removed before destruction, so
 * a stored index keeps its meaning.
 */
#include "Overlay/Loc/lcTextManager.h"

#include "Core/krMem.h"
#include "Overlay/Loc/lcFileL.h"

lcTextManager::lcTextManager() = default;

lcTextManager::~lcTextManager() {
  for (lcFileL* file : m_files) KR_DELETE(file);
  m_files.clear();
}

i32 lcTextManager::FindFile(const char* path) const {
  // A temporary file object turns the path into an identity, so both sides of the comparison are
  // formed the same way.
  lcFileL probe;
  probe.SetPath(path);
  krString wanted = probe.GetIdentity();
  for (size_t i = 0; i < m_files.size(); ++i)
    if (krString::StrICmp(m_files[i]->GetIdentity().GetText(), wanted.GetText()) == 0) return static_cast<i32>(i);
  return -1;
}

bool lcTextManager::LoadFile(const char* path) {
  lcFileL* file = KR_NEW(krMEMCAT_LOCALISATION, lcFileL);
  file->SetPath(path);
  if (!file->Load()) {
    KR_DELETE(file);
    return false;
  }
  i32 index = FindFile(path);
  if (index >= 0) {
    // The loaded object stays where it is, so that pointers to it hold.
    m_files[static_cast<size_t>(index)]->TakeContents(*file);
    KR_DELETE(file);
  } else {
    m_files.push_back(file);
  }
  return true;
}

bool lcTextManager::LoadAndSelect(const char* path) {
  bool loaded = LoadFile(path);
  // Runs after a failed load too: an earlier copy of the same identity then becomes current, and
  // without one the index becomes -1.
  Select(path);
  return loaded;
}

bool lcTextManager::Select(const char* path) {
  m_current = FindFile(path);
  return m_current >= 0;
}

const krWString& lcTextManager::GetText(const char* key) const {
  if (!key) return m_default;
  if (m_current >= 0 && static_cast<size_t>(m_current) < m_files.size()) {
    if (const lcFileLEntry* entry = m_files[static_cast<size_t>(m_current)]->Find(key)) return entry->m_text;
  }
  for (const lcFileL* file : m_files)
    if (const lcFileLEntry* entry = file->Find(key)) return entry->m_text;
  return m_default;
}

const krWString& lcTextManager::GetText(const krWString& key) const {
  // The narrow copy lasts only for this call; the returned reference is to an entry's text or the
  // default, not to it.
  krString narrow = UnicodeToString(key);
  return GetText(narrow.GetText());
}
