// The program's entry: the editor log channels, the command line, the face
// chosen from the executable's name, and the run of the editor frame.
#pragma once

#include <string>

#include "Core/krLogChannelManager.h"
#include "User32/plUser32Types.h"

// The process's run from main: the executable's resources, the arguments and
// the command line as WinMain expects them. The executable's path takes '\'
// separators, as the command line would give it: a leading '/' would read as
// an option. Never returns.
int wkRunProgram(int argc, char** argv);

// The folder of the executable that argv0 names, absolute: the folder part of
// argv0 when it has one, else the first PATH folder holding that file, else
// the folder of the running process's image. Empty when none is found.
std::string wkProgramFolder(const char* argv0);
// Makes that folder the current folder, so the log and the user folders go
// beside the executable however it was started. The entry runs it before the
// core globals write their first log line.
void wkEnterProgramFolder(const char* argv0);

// The start's file tables: the virtual file table of the data folder (made
// anew with rebuild, else read from its cache), the level package, whose
// files a killed run left extracted go, and the link table of saved
// pointers. Closing frees all three.
void wkOpenFileTables(bool rebuild);
void wkCloseFileTables();

// Never returns: ends the process with exit code 0.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// The handler of the editor channels: debugger output, "ErrorLog.txt" and a
// line on standard output. Always true.
bool wkEditorLogHandler(krLogRecord* record);

const char* GetVersionString();
