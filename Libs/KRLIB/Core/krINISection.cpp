/*
 * Keeps one section's keys and values as separately allocated texts in a hash map. Names pass
 * through krINIUpperName before they reach the map, so its exact comparison acts as a lookup
 * without regard to case. A line is split by AddKeyLine and handed to Store, which adds or
 * overwrites; SetValue and RemoveKey touch existing entries only. The map holds bare pointers, so
 * whatever replaces or drops an entry must also free its texts.
 */
#include "Core/krINISection.h"

#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krCriticalSection.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

bool krINIUpperName(const char* name, u32 length, char* buffer) {
  if (length > krINI_MAX_NAME) {
    buffer[0] = 0;
    KR_LOG(krLOG_FAILED, "krINI : name of %u characters refused (more than %u) : %.64s...", length, krINI_MAX_NAME,
           name);
    return false;
  }
  for (u32 i = 0; i < length; ++i) buffer[i] = krToUpperAscii(name[i]);
  buffer[length] = 0;
  return true;
}

bool krINIUpperName(const char* name, char* buffer) {
  if (!name) {
    buffer[0] = 0;
    return true;
  }
  // Measuring stops at 256, one past the limit, which is enough for an overlong name to be
  // refused.
  return krINIUpperName(name, static_cast<u32>(strnlen(name, krINI_MAX_NAME + 1)), buffer);
}

bool krININameTraits::Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

char* krININewText(const char* text, u32 length, i32 category) {
  char* p = static_cast<char*>(krMemAlloc(1, length + 1, category, krMEM_ARRAY, __FILE__, __LINE__));
  if (!p) return nullptr;
  if (length) std::memcpy(p, text, length);
  p[length] = 0;
  return p;
}

void krINIFreeText(char* text) {
  // The kind must match the krMEM_ARRAY used in krININewText.
  if (text) krMemFree(text, krMEM_ARRAY, __FILE__, __LINE__);
}

krINISection::krINISection() = default;

krINISection::~krINISection() {
  krMem* mem = krMem::Instance();
  if (mem && mem->GetLock()) {
    // Held across the whole loop, so the frees run as one batch under the allocator's lock.
    krCriticalSectionGuard guard(*mem->GetLock());
    m_keys.ForEach([](char* key, char* value) {
      krINIFreeText(key);
      krINIFreeText(value);
    });
  } else {
    m_keys.ForEach([](char* key, char* value) {
      krINIFreeText(key);
      krINIFreeText(value);
    });
  }
  m_keys.Clear();
}

void krINISection::AddKeyLine(const char* line) {
  if (line) AddKeyLine(line, static_cast<u32>(std::strlen(line)));
}

void krINISection::AddKeyLine(const char* line, u32 length) {
  // Only the first '=' splits: "A = B=C" gives key "A" and value "B=C".
  const char* eq = static_cast<const char*>(std::memchr(line, '=', length));
  if (!eq) return;
  // Key: before the '=', trimmed.
  const char* k0 = line;
  const char* k1 = eq;
  while (k0 < k1 && krIsSpaceOrTab(*k0)) ++k0;
  while (k1 > k0 && krIsSpaceOrTab(k1[-1])) --k1;
  // Value: after it, trimmed, then unquoted.
  const char* v0 = eq + 1;
  const char* v1 = line + length;
  while (v0 < v1 && krIsSpaceOrTab(*v0)) ++v0;
  while (v1 > v0 && krIsSpaceOrTab(v1[-1])) --v1;
  // Blanks were trimmed before the quotes go, so those inside the quotes survive. A lone quote
  // gives an empty value.
  if (v0 < v1 && *v0 == '"') {
    ++v0;
    if (v1 > v0) --v1;
  }
  char key[krINI_MAX_NAME + 1];
  u32 keyLength = static_cast<u32>(k1 - k0);
  if (!krINIUpperName(k0, keyLength, key)) return;
  Store(key, keyLength, v0, static_cast<u32>(v1 - v0));
}

void krINISection::Store(const char* upperKey, u32 keyLength, const char* value, u32 valueLength) {
  char* text = krININewText(value, valueLength, krMEMCAT_INI);
  // An existing entry keeps its key block; only the value is swapped.
  if (KeyMap::Node* node = m_keys.FindNode(upperKey)) {
    krINIFreeText(node->m_value);
    node->m_value = text;
    return;
  }
  m_keys.Insert(upperKey, krININewText(upperKey, keyLength, krMEMCAT_INI), text, nullptr);
}

const char* krINISection::FindKey(const char* key) const {
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(key, upper)) return nullptr;
  return FindUpperKey(upper);
}

const char* krINISection::FindUpperKey(const char* upperKey) const {
  char* const* value = m_keys.Find(upperKey);
  // The pointer belongs to the section and dies when the key is set again or removed.
  return value ? *value : nullptr;
}

void krINISection::SetValue(const char* key, const char* value) {
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(key, upper)) return;
  KeyMap::Node* node = m_keys.FindNode(static_cast<const char*>(upper));
  if (!node) return;
  // Copied before the old text is freed, so `value` may be the pointer FindKey returned for this
  // key.
  char* text = krININewText(value ? value : "", value ? static_cast<u32>(std::strlen(value)) : 0, krMEMCAT_INI);
  krINIFreeText(node->m_value);
  node->m_value = text;
}

bool krINISection::RemoveKey(const char* key) {
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(key, upper)) return false;
  KeyMap::Node* node = m_keys.FindNode(static_cast<const char*>(upper));
  if (!node) return false;
  // Both pointers are saved because Erase drops the node, and freed afterwards so that the key is
  // still readable during Erase's lookup.
  char* k = node->m_key;
  char* v = node->m_value;
  m_keys.Erase(static_cast<const char*>(upper));
  krINIFreeText(k);
  krINIFreeText(v);
  return true;
}
