// Text instructions: a line is split into words and dispatched to the
// handler registered under its first word (names match without regard to
// case), after its parameter count is checked against the registered bounds.
#pragma once

#include "Core/krIncludeGuard.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

// Word 0 is the instruction name as typed, then the parameters.
typedef void (*krInstructionHandler)(krStringArray& words);
typedef void (*krInstructionUserHandler)(krStringArray& words, void* userData);

constexpr u32 krINSTRUCTION_NAME_SIZE = 32;   // with the terminator
constexpr u32 krINSTRUCTION_HELP_SIZE = 256;  // with the terminator
constexpr i32 krINSTRUCTION_NO_MAXIMUM = -1;

// Instruction files included from instruction files stop at this depth.
constexpr u32 krINSTRUCTION_MAX_FILE_DEPTH = 16;
// One top-level instruction file runs at most this many files (itself and
// every file it includes, however often) and this many lines in all.
constexpr u32 krINSTRUCTION_MAX_FILES = 256;
constexpr u32 krINSTRUCTION_MAX_LINES = 16384;

// A registration record; tables of them end with an entry whose handler is null.
struct krInstructionDesc {
  char m_name[krINSTRUCTION_NAME_SIZE];
  krInstructionHandler m_pHandler;
  i32 m_minimum;
  i32 m_maximum;  // -1: no maximum
  char m_help[krINSTRUCTION_HELP_SIZE];
};

// The form whose handler also takes a user-data word.
struct krInstructionUserDesc {
  char m_name[krINSTRUCTION_NAME_SIZE];
  krInstructionUserHandler m_pHandler;
  i32 m_minimum;
  i32 m_maximum;
  void* m_pUserData;
  char m_help[krINSTRUCTION_HELP_SIZE];
};

class krInstruction : public krSingleton, public krProcessInstance<krInstruction> {
 public:
  krInstruction();
  ~krInstruction() override;

  static krInstruction* Instance() { return GetInstance(); }

  // A name registered again gets the new entry. A name or help text that
  // does not end within its field is refused with a log line.
  bool Register(const krInstructionDesc& desc);
  bool RegisterWithUserData(const krInstructionUserDesc& desc);

  bool Execute(const char* line);
  bool ExecuteFile(const char* path);

  void GetListing(krString& out) const;
  void WriteListing(const char* path) const;

 private:
  struct Entry {
    krInstructionHandler m_pHandler = nullptr;
    krInstructionUserHandler m_pUserHandler = nullptr;
    i32 m_minimum = 0;
    i32 m_maximum = 0;
    void* m_pUserData = nullptr;
    krString m_help;
  };
  struct NameTraits {
    static u32 Hash(const krString& name) { return krStringHash::Hash(name.GetData()); }
    static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
  };
  typedef krPrimeHashMap<krString, Entry*, NameTraits, krMEMCAT_STL> EntryMap;

  // Checks a record's name and help fields and makes its entry, handler aside.
  template <class Desc>
  Entry* NewEntry(const Desc& desc);
  bool Store(const char* name, Entry* entry);

  EntryMap m_entries;
  // The instruction files being executed, outermost first.
  krIncludeGuard m_files{krINSTRUCTION_MAX_FILE_DEPTH, krINSTRUCTION_MAX_FILES, krINSTRUCTION_MAX_LINES};
};
