// One section of an INI file: its keys (upper-cased) and their values. The
// texts are owned by the section, one block each.
#pragma once

#include "Core/krPrimeHashMap.h"
#include "Core/krTypes.h"

// Section and key names are limited to this many characters.
constexpr u32 krINI_MAX_NAME = 255;

// Upper-cases a name into a buffer of krINI_MAX_NAME + 1 characters; a longer
// name is refused with a log line (false, empty buffer).
bool krINIUpperName(const char* name, u32 length, char* buffer);
bool krINIUpperName(const char* name, char* buffer);

// Hash of INI names: h = 5h + c over the bytes taken as signed characters;
// names compare exactly.
struct krININameTraits {
  static u32 Hash(const char* name) {
    u32 h = 0;
    for (; *name; ++name) h = 5 * h + static_cast<u32>(static_cast<i32>(static_cast<signed char>(*name)));
    return h;
  }
  static bool Equal(const char* a, const char* b);
};

class krINISection {
 public:
  typedef krPrimeHashMap<char*, char*, krININameTraits, krMEMCAT_INI> KeyMap;

  krINISection();
  virtual ~krINISection();
  krINISection(const krINISection&) = delete;
  krINISection& operator=(const krINISection&) = delete;

  // One key line: the key before the first '=' (trimmed, upper-cased), the
  // value after it (trimmed, unquoted). A line without '=' is ignored; a key
  // already present gets the new value.
  void AddKeyLine(const char* line);
  void AddKeyLine(const char* line, u32 length);

  // The value of the key (upper-cased first), or null.
  const char* FindKey(const char* key) const;
  // The value of an already upper-cased key, or null.
  const char* FindUpperKey(const char* upperKey) const;
  // Replaces the value of an existing key.
  void SetValue(const char* key, const char* value);
  // Removes the key and its value; false when it is not there.
  bool RemoveKey(const char* key);

  u32 GetKeyCount() const { return m_keys.GetCount(); }
  // Calls f(key, value) for every key, in the map's order.
  template <class F>
  void ForEach(F&& f) const {
    m_keys.ForEach([&f](char* key, char* value) { f(static_cast<const char*>(key), static_cast<const char*>(value)); });
  }

 private:
  void Store(const char* upperKey, u32 keyLength, const char* value, u32 valueLength);

  KeyMap m_keys;
};

// Owned INI texts: one terminated block of the category, kind 2.
char* krININewText(const char* text, u32 length, i32 category);
void krINIFreeText(char* text);
