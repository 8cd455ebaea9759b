// The core instructions: "krPrint", "krInclude", "krDataLibPath",
// "krAddZipFile" and "Help".
#pragma once

// The file "Help" writes in the current folder.
constexpr const char* krINSTRUCTION_LISTING_FILE = "intruction.txt";

// Creates the instruction decoder (a core singleton) and registers the core
// instructions; a second call only logs.
void InitDecodeInstruction();
