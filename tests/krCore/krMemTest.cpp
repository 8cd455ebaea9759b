#include <gtest/gtest.h>

#include "Core/krMem.h"

TEST(krMem, ProcessInstanceAllocFreeCount) {
  ASSERT_NE(krMem::Instance(), nullptr);
  int* a = KR_NEW_ARRAY(krMEMCAT_DEFAULT, int, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(krMem::Instance()->GetCount(a, __FILE__, __LINE__), 5u);
  KR_DELETE_ARRAY(a);
}
