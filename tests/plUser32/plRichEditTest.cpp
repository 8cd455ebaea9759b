// The rich edit control: its text, lines and character formats.

#include <gtest/gtest.h>

#include "User32/plRichEdit.h"
#include "User32/plUser32.h"

namespace {

TEST(plUser32RichEdit, LineBreaksBecomeCarriageReturnsAndLinesAreIndexed) {
  plUser32::Reset();
  HWND edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", ES_MULTILINE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetWindowTextA(edit, "ab\r\ncd\nef\rg");
  EXPECT_EQ(SendMessageA(edit, EM_GETTEXTLENGTHEX, 0, 0), 10);
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 2, 0), 6);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 4, 0), -1);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 7, 0), 2);
  CHARFORMAT2A f{};
  f.cbSize = sizeof(f);
  f.dwMask = CFM_COLOR;
  f.crTextColor = RGB(1, 2, 3);
  // The end is exclusive: 3 to 5 covers "cd", so the break at 5 keeps its black.
  SendMessageA(edit, EM_SETSEL, 3, 5);
  SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  EXPECT_EQ(plUser32::RichEditColourAt(edit, 2), RGB(0, 0, 0));
  EXPECT_EQ(plUser32::RichEditColourAt(edit, 3), RGB(1, 2, 3));
  EXPECT_EQ(plUser32::RichEditColourAt(edit, 5), RGB(0, 0, 0));
  char small[4] = {};
  GETTEXTEX get{sizeof(small), GT_DEFAULT, CP_ACP, nullptr, nullptr};
  // Four bytes hold three characters and the terminator, and the count returned leaves the
  // terminator out.
  EXPECT_EQ(SendMessageA(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(small)), 3);
  EXPECT_STREQ(small, "ab\r");
  plUser32::Reset();
}

}  // namespace
