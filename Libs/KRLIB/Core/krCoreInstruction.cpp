/*
 * Gives the instruction decoder its built-in commands. A table pairs each name with a handler, and
 * the setup function creates the decoder and registers the rows. Handlers get the words of an
 * instruction, with the parameters from index 1 on, and reach the decoder or the folder lists
 * through the singletons.
 */
#include "Core/krCoreInstruction.h"

#include <cstring>

#include "Core/krGlobals.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"

namespace {

// The parameters, each followed by one space.
krString JoinParameters(const krStringArray& words) {
  krString text;
  // Index 0 is skipped: the words "krPrint", "a" and "b" give "a b ".
  for (size_t i = 1; i < words.size(); ++i) {
    text.Append(words[i]);
    text.AppendChar(' ');
  }
  return text;
}

void Print(krStringArray& words) {
  krString text = JoinParameters(words);
  KR_LOG(krLOG_TRACE, "%s", text.GetText());
}

// All parameters join into a single path: "my" and "file.txt" run "my file.txt".
void Include(krStringArray& words) {
  // The joined path ends with a space, which file names never keep.
  krString path = JoinParameters(words);
  u32 n = path.GetLength();
  while (n > 0 && path[n - 1] == ' ') --n;
  path.Truncate(n);
  krInstruction::Instance()->ExecuteFile(path.GetText());
}

// The list is null when there is no krGlobals instance; the folder is then logged and dropped.
void AppendToFolderList(krStringArray* list, const krString& folder, const char* what) {
  if (!list) {
    KR_LOG(krLOG_TRACE, "%s : no folder list to add %s to", what, folder.GetText());
    return;
  }
  list->push_back(folder);
}

// Reads words[1] without a size test, as AddZipFile does, so one parameter must be present.
void DataLibPath(krStringArray& words) {
  krGlobals* globals = krGlobals::Instance();
  AppendToFolderList(globals ? globals->GetSearchFolders() : nullptr, words[1], "krDataLibPath");
}

void AddZipFile(krStringArray& words) {
  krGlobals* globals = krGlobals::Instance();
  AppendToFolderList(globals ? globals->GetSecondFolders() : nullptr, words[1], "krAddZipFile");
}

// A file of the current folder: a name without any folder part or drive,
// and not "." or "..".
bool IsPlainFileName(const krString& name) {
  // The colon is refused too, so "C:list" cannot lead to another drive's folder.
  if (name.IsEmpty() || std::strpbrk(name.GetText(), "/\\:")) return false;
  return !krString::StrEqual(name.GetText(), ".") && !krString::StrEqual(name.GetText(), "..");
}

// The listing goes to a file of the current folder: "intruction.txt", or
// the name given, with ".txt" when it has no extension.
void Help(krStringArray& words) {
  krString name(krINSTRUCTION_LISTING_FILE);
  if (words.size() > 1) {
    name = words[1];
    if (!IsPlainFileName(name)) {
      KR_LOG(krLOG_TRACE, "Help : %s is not a file name of the current folder, no listing written", name.GetText());
      return;
    }
    krString extension;
    GetExtensionOfPath(extension, name);
    if (extension.IsEmpty()) name.AppendText(".txt");
  }
  krInstruction::Instance()->WriteListing(name.GetText());
}

// The null handler of the last row ends the registration loop, so new rows go above it.
const krInstructionDesc kCoreInstructions[] = {
    {"krPrint", Print, 1, -1, "Display the parameters as a trace"},
    {"krInclude", Include, 1, -1, "Decode each file given by argument"},
    {"krDataLibPath", DataLibPath, 1, 1, "Add the path of the data for krLib : krDataLibPath <Path>"},
    {"krAddZipFile", AddZipFile, 1, 1, "Add zip file into the path of the data for krLib : krAddZipFile <File>.zip"},
    {"Help", Help, 0, 1, "ecrit la liste des instructions dans un fichier : krInstruction [File]"},
    {"", nullptr, 0, 0, ""},
};

}  // namespace

void InitDecodeInstruction() {
  if (krInstruction::Instance()) {
    KR_LOG(krLOG_WARNING, "InitDecodeInstruction appelé deux fois");
    return;
  }
  krInstruction* instruction = KR_NEW(krMEMCAT_DEFAULT, krInstruction);
  // Without globals the decoder is still created and filled, but is entered in no singleton list.
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(instruction);
  for (const krInstructionDesc* d = kCoreInstructions; d->m_pHandler; ++d) instruction->Register(*d);
}
