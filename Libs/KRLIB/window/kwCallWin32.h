// Helpers of the editor's dialogs: engine strings in and out of Win32
// controls, numbers typed by the user, and the common open and save dialogs.
// Paths travel with '/' inside the engine and with '\' inside Windows.
#pragma once

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "User32/plUser32Types.h"

// Combo boxes and list boxes.
void kwFillComboBox(HWND dialog, i32 id, const krStringArray& texts);
// The selected entry's text (at most 255 characters); empty when nothing is selected.
void kwGetComboBoxText(HWND dialog, i32 id, krString& text);
void kwGetComboBoxSelection(HWND dialog, i32 id, i32& index);
void kwSetComboBoxSelection(HWND dialog, i32 id, i32 index);
void kwFillListBox(HWND dialog, i32 id, const krStringArray& texts);
void kwGetListBoxSelection(HWND dialog, i32 id, i32& index);

// Texts and numbers. A number is read from the start of the text (after
// blanks); a text without one is logged ("Valeur incorrecte.") and gives 0.
void kwGetDlgItemText(HWND dialog, i32 id, krString& text);
void kwSetDlgItemText(HWND dialog, i32 id, const krString& text);
f32 kwGetDlgItemFloat(HWND dialog, i32 id);
void kwSetDlgItemFloat(HWND dialog, i32 id, f32 value);
i32 kwGetDlgItemInt(HWND dialog, i32 id);
void kwSetDlgItemUInt(HWND dialog, i32 id, u32 value);

// Buttons, sliders, enabling.
bool kwIsDlgButtonChecked(HWND dialog, i32 id);
void kwCheckDlgButton(HWND dialog, i32 id, bool checked);
void kwSetSliderRange(HWND dialog, i32 id, i32 min, i32 max);
void kwSetSliderPos(HWND dialog, i32 id, i32 position);
i32 kwGetSliderPos(HWND dialog, i32 id);
void kwEnableDlgItem(HWND dialog, i32 id, bool enable);

// The common dialogs. kind picks a standard filter ("" all files, "images",
// "Max", ".txt", ".ini", without regard to case); any other text becomes a
// sixth filter of its own. A multi-selection comes back as the folder and
// the names, one per line. False when cancelled (the path is unchanged).
bool kwFileDialog(krString& path, const char* kind, const char* initialFolder, u32 extraFlags, bool save);
bool kwOpenFileDialog(krString& path, const char* kind);
// With the caller's filter list (NUL-separated pairs ended by two NULs).
bool kwFileDialogEx(const char* title, krString& path, const char* filters, const char* initialFolder,
                    const char* initialName, bool open);
