// The key translator: names of the Windows virtual keys (a fixed table) and
// names, flags and characters of the keyboard scan codes read from key files.
#pragma once

#include "Core/krSingleton.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kiKeyTranslator : public krSingleton {
 public:
  static constexpr u32 kCodeCount = 256;
  static constexpr u8 kNotFound = 255;

  kiKeyTranslator();
  // Clears the process-wide pointer when it points at this translator.
  ~kiKeyTranslator() override;
  kiKeyTranslator(const kiKeyTranslator&) = delete;
  kiKeyTranslator& operator=(const kiKeyTranslator&) = delete;

  // Creates the one translator (category 31, a core singleton) unless it
  // exists, and registers the instruction "kiKeyLoad".
  static kiKeyTranslator* Create();
  static kiKeyTranslator* GetInstance();
  // Destroys the translator once: the core globals then skip it.
  static void Destroy();

  // Reads a key file into the scan-code tables; false when it cannot be read.
  bool LoadKeyFile(const char* path);
  // The virtual-key code named so (without regard to case), else 255.
  u8 FindVirtualKey(const char* name) const;

  const krString& GetScanCodeName(u8 code) const { return m_scanNames[code]; }
  const krString& GetVirtualKeyName(u8 code) const { return m_virtualNames[code]; }
  u8 GetKeyFlag(u8 code) const { return m_flags[code]; }
  // which: 0, 1 or 2.
  u8 GetChar(u8 code, u32 which) const { return which < 3 ? m_chars[which][code] : 0; }

 private:
  void StoreLine(const krString* words, u32 count);

  krString m_scanNames[kCodeCount];
  u8 m_flags[kCodeCount] = {};
  u8 m_chars[3][kCodeCount] = {};
  krString m_virtualNames[kCodeCount];
};
