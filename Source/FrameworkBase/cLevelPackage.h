// The level package: the scripts and localisation files that a situation
// archive lists in its entry "extract.ini". Loading a situation extracts them
// into the temporary folder "__THtempory", writes the level's script project
// "level.spj" there and loads the level's texts; an in-game save stores the
// folder's files back into the save archive.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"

class krFileZipDir;
class lcTextManager;

struct cLevelPackageEntry {
  enum : u32 { KIND_OTHER = 0, KIND_SCRIPT = 1, KIND_LOCALISATION = 2 };

  u32 m_kind = KIND_OTHER;
  krString m_file;
};

class cLevelPackage {
 public:
  typedef krVector<cLevelPackageEntry> EntryList;

  static constexpr const char* kTempFolder = "__THtempory";
  // What a package may write into the temporary folder in all: scripts and
  // texts, far below this.
  static constexpr u64 kMaxExtractedBytes = u64{64} << 20;

  cLevelPackage();
  virtual ~cLevelPackage();
  cLevelPackage(const cLevelPackage&) = delete;
  cLevelPackage& operator=(const cLevelPackage&) = delete;

  // Clear, DeleteTempFolder, then keeps the archive (not owned).
  void SetArchive(krFileZipDir* archive);
  // Forgets the archive and empties the entry list.
  void Clear();
  // Extracts the files that "extract.ini" lists, writes "level.spj" and loads
  // the level's texts. False, with the temporary folder emptied and a line
  // on the editor's error channel, when the package cannot be extracted
  // whole: a file that cannot be written (a full disk), or more than
  // kMaxExtractedBytes declared by its entries. A level without
  // "extract.ini" has no package: true.
  bool Extract();
  // Adds every file of the temporary folder to a writing archive; false when
  // one of them could not be added.
  bool StoreTempFolder(krFileZipDir* archive);
  void DeleteTempFolder();
  // At the end of a run: DeleteTempFolder, then the emptied folder and its
  // emptied sub-folders go too (a link, or a folder still holding a file
  // that could not be deleted, stays).
  void RemoveTempFolder();
  void CreateTempFolder();

  // The text manager that takes the level's localisation files (the overlay
  // widget manager's); without one the level's texts are not loaded.
  void SetTextManager(lcTextManager* manager) { m_pTextManager = manager; }

  krFileZipDir* GetArchive() const { return m_pArchive; }
  const EntryList& GetEntries() const { return m_entries; }

  // A name from "extract.ini" is used only when it names a file right in the
  // temporary folder: no folder part, no drive, not "." or "..".
  static bool IsPlainFileName(const krString& name);

 private:
  bool ExtractEntry(const char* entry, const krString& path);
  bool ExtractEntries();
  bool WriteProject();
  void LoadTexts();
  bool LoadText(const krString& path);

  krFileZipDir* m_pArchive = nullptr;
  lcTextManager* m_pTextManager = nullptr;
  EntryList m_entries;
  u64 m_extractedBytes = 0;  // declared sizes of the entries extracted so far
};

// The process-wide level package, made with the virtual file table.
extern cLevelPackage* g_pLevelPackage;
