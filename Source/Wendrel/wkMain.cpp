// Program entry. For now it brings the core globals up (static
// construction), reports through the log channels and lets the exit handler
// tear them down with the memory report.
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStringBasic.h"

int main(int argc, char** argv) {
  krGlobals* globals = krGlobals::Instance();
  KR_LOG(krLOG_TRACE, "Wendrel core up: %d argument(s), start folder %s", argc - 1,
         globals && globals->GetStartFolder() ? globals->GetStartFolder()->GetText() : "?");
  for (int i = 1; i < argc; ++i) KR_LOG(krLOG_TRACE, "argument %d: %s", i, argv[i]);
  return 0;
}
