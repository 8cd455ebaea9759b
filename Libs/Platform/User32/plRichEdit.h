// The rich edit control ("RichEdit20A"): multi-line text whose line breaks
// are single carriage returns, a selection, a text colour per character, a
// first visible line and the messages that read and drive them. Typed
// characters take the colour last given to an empty selection. It types as
// the edit control does (keys, mouse, clipboard), keeps the caret in view
// and paints its lines in their colours with the selection and the caret.
#pragma once

#include "User32/plUser32Dialog.h"  // ES_MULTILINE
#include "User32/plUser32Types.h"

#define RICHEDIT_CLASSA "RichEdit20A"

constexpr DWORD ES_SUNKEN = 0x4000;

enum : UINT {
  EM_GETLINECOUNT = 0x00BA,
  EM_LINEINDEX = 0x00BB,
  EM_LINESCROLL = 0x00B6,
  EM_REPLACESEL = 0x00C2,
  EM_LINEFROMCHAR = 0x00C9,
  EM_GETFIRSTVISIBLELINE = 0x00CE,
  EM_GETCHARFORMAT = 0x0400 + 58,
  EM_HIDESELECTION = 0x0400 + 63,
  EM_SETCHARFORMAT = 0x0400 + 68,
  EM_GETTEXTEX = 0x0400 + 94,
  EM_GETTEXTLENGTHEX = 0x0400 + 95,
};

enum : DWORD {
  SCF_DEFAULT = 0x0000,
  SCF_SELECTION = 0x0001,
  SCF_ALL = 0x0004,
  CFM_COLOR = 0x40000000,
  GT_DEFAULT = 0,
  GTL_DEFAULT = 0,
  GTL_NUMCHARS = 8,
};

constexpr UINT CP_ACP = 0;

struct CHARFORMAT2A {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  DWORD lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
};
static_assert(sizeof(CHARFORMAT2A) == 84);

struct GETTEXTEX {
  DWORD cb;
  DWORD flags;
  UINT codepage;
  LPCSTR lpDefaultChar;
  BOOL* lpUsedDefChar;
};

struct GETTEXTLENGTHEX {
  DWORD flags;
  UINT codepage;
};

namespace plUser32 {

void RegisterRichEditClass();
// What the control holds, for tests: the colour of one character (0 for a
// position outside the text) and whether the selection is hidden.
COLORREF RichEditColourAt(HWND edit, int position);
bool RichEditSelectionHidden(HWND edit);

}  // namespace plUser32
