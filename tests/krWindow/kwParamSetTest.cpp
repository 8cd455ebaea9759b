/*
 * Checks that kwParamSet turns text into typed values and back. Entries are bound to the caller's
 * variables or callbacks and addressed by the order in which they were added, so "real" is 0 and
 * "level" is 4.
 */
#include <gtest/gtest.h>

#include "window/kwParamSet.h"

TEST(kwParamSetTest, ValuesParseByTypeAndCallBack) {
  struct Owner {
    int calls = 0;
    i32 item = 1;
  } owner;
  f32 real = 1.f;
  i32 whole = 2;
  u8 flag = 0;
  krString text("a");
  const char* const items[] = {"low", "high"};
  kwParamSet set;
  auto changed = [](void* o) { ++static_cast<Owner*>(o)->calls; };
  set.AddFloat("real", &real, changed, &owner);
  set.AddInt("whole", &whole, changed, &owner);
  set.AddBool("flag", &flag, changed, &owner);
  set.AddString("text", &text, nullptr, &owner);
  set.AddEnum(
      "level", items, 2, [](i32 i, void* o) { static_cast<Owner*>(o)->item = i; },
      [](void* o) { return static_cast<Owner*>(o)->item; }, &owner);
  struct Case {
    u32 entry;
    const char* text;
    bool applied;
  };
  // Text must fit the type as a whole: 1e40 is beyond a float, 99999999999 beyond an i32, and "3x"
  // has a character left over. A refused text leaves the earlier value, which the checks after the
  // loop rely on.
  for (const Case& c : {Case{0, "2.25", true}, Case{0, "1e40", false}, Case{0, "", false}, Case{1, "-7", true},
                        Case{1, "99999999999", false}, Case{1, "3x", false}, Case{2, "5", true}, Case{3, "b c", true},
                        Case{4, "low", true}, Case{4, "medium", false}})
    EXPECT_EQ(set.SetValue(c.entry, c.text), c.applied) << c.entry << " " << c.text;
  EXPECT_EQ(real, 2.25f);
  EXPECT_EQ(whole, -7);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(text.GetText(), "b c");
  EXPECT_EQ(owner.item, 0);
  // Three accepted values notify: 2.25, -7 and the flag, where "5" is stored as 1. The text has no
  // callback and the choice uses its own setter.
  EXPECT_EQ(owner.calls, 3);
  krString shown;
  set.FormatValue(4, shown);
  EXPECT_STREQ(shown.GetText(), "low");
  EXPECT_FALSE(set.SetValue(9, "1"));
}

// A choice whose getter answers an index outside its items shows nothing
// (never a text beyond the list).
TEST(kwParamSetTest, ChoiceIndexOutsideTheItemsShowsNothing) {
  const char* const items[] = {"low", "high"};
  for (const i32 index : {-1, 0, 1, 2, 0x7FFFFFFF}) {
    kwParamSet set;
    i32 current = index;
    set.AddEnum(
        "level", items, 2, nullptr, [](void* o) { return *static_cast<i32*>(o); }, &current);
    krString shown("stale");
    set.FormatValue(0, shown);
    const bool inside = index == 0 || index == 1;
    EXPECT_STREQ(shown.GetText(), inside ? items[index] : "") << index;
  }
}
