// The localisation texts of the game and the editor: the loaded files in
// load order, one of them current. A key is looked up in the current file
// first, then in every file in load order.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class lcFileL;

class lcTextManager {
 public:
  lcTextManager();
  virtual ~lcTextManager();
  lcTextManager(const lcTextManager&) = delete;
  lcTextManager& operator=(const lcTextManager&) = delete;

  // Loads a file; a file of the same identity already loaded is replaced in
  // its place. Nothing changes on failure.
  bool LoadFile(const char* path);
  bool LoadAndSelect(const char* path);
  // Makes the loaded file of that identity current (none, and false, when
  // no loaded file matches).
  bool Select(const char* path);
  i32 FindFile(const char* path) const;

  // The text of a key (compared lower-cased); the empty text when no file has it.
  const krWString& GetText(const char* key) const;
  const krWString& GetText(const krWString& key) const;

  u32 GetFileCount() const { return static_cast<u32>(m_files.size()); }
  lcFileL* GetFile(u32 i) const { return i < m_files.size() ? m_files[i] : nullptr; }
  i32 GetCurrentIndex() const { return m_current; }

 private:
  std::vector<lcFileL*, krMemSTL<lcFileL*, krMEMCAT_LOCALISATION>> m_files;
  i32 m_current = -1;
  krWString m_default;
};
