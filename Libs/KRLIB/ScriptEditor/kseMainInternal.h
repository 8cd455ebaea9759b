// What the parts of the script editor's window share: its texts and the
// small helpers of its files and names.
#pragma once

#include <string>

#include "Core/krTypes.h"

constexpr const char* kseEditorCaption = "Script editor";
constexpr const char* kseUnsavedPrompt = "Current file is not saved. \n\tContinue?";
constexpr const char* kseCompiledMessage = "Compiled";
constexpr int kseGutterWidth = 20;

// Names compared without case; a null name is an empty one.
bool kseSameNoCase(const char* a, const char* b);
// The text with every '/' turned into '\\'.
std::string kseBackslashes(std::string text);
// Text mode on disk: each line feed becomes a carriage return and a line
// feed. The old file stays whole until the new one is complete.
bool kseWriteTextFile(const std::string& path, const std::string& text);
