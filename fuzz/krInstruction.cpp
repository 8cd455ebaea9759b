// Runs arbitrary bytes as instruction files: the input is cut at "\n@@\n"
// into four files "a.txt" .. "d.txt" of a scratch folder, and "a.txt" is
// executed with the core instructions and one of bounded parameter count
// registered; includes among the files come from the input alone.
#include "Core/krInstruction.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Core/krCoreInstruction.h"
#include "Core/krGlobals.h"
#include "FuzzSupport.h"

namespace {

constexpr int kFiles = 4;
const char* const kNames[kFiles] = {"a.txt", "b.txt", "c.txt", "d.txt"};

void Bounded(krStringArray& words) { (void)words[words.size() - 1]; }

const krInstructionDesc kFuzzInstructions[] = {
    {"fuzzTwoToThree", Bounded, 2, 3, "two or three parameters"},
    {"", nullptr, 0, 0, ""},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  InitDecodeInstruction();
  for (const krInstructionDesc* d = kFuzzInstructions; d->m_pHandler; ++d) krInstruction::Instance()->Register(*d);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  krInstruction* instruction = krInstruction::Instance();
  if (!instruction) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", kFiles);
  for (int i = 0; i < kFiles; ++i) {
    if (!FuzzSupport::WriteFile(kNames[i], pieces[i])) return 0;
  }
  instruction->ExecuteFile("a.txt");
  // The folder lists the instructions add to grow with every run otherwise.
  if (krGlobals* globals = krGlobals::Instance()) {
    if (globals->GetSearchFolders()) globals->GetSearchFolders()->clear();
    if (globals->GetSecondFolders()) globals->GetSecondFolders()->clear();
  }
  return 0;
}
