/*
 * Checks that GetInstance follows construction and destruction, starting from no live Thing: a
 * later object takes the place, and destroying the earlier one must not clear a pointer it no
 * longer holds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Core/krProcessInstance.h"

namespace {

struct Thing : krProcessInstance<Thing> {
  Thing() : krProcessInstance(this) {}
};

TEST(krProcessInstanceTest, TheNewestLiveObjectIsTheInstanceUntilItGoes) {
  EXPECT_EQ(Thing::GetInstance(), nullptr);
  auto first = std::make_unique<Thing>();
  EXPECT_EQ(Thing::GetInstance(), first.get());
  auto second = std::make_unique<Thing>();
  EXPECT_EQ(Thing::GetInstance(), second.get());
  first.reset();  // not the holder: the place stays
  EXPECT_EQ(Thing::GetInstance(), second.get());
  second.reset();
  EXPECT_EQ(Thing::GetInstance(), nullptr);
}

}  // namespace
