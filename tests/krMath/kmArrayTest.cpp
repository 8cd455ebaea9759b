#include <gtest/gtest.h>

#include <cstring>

#include "Core/krMem.h"
#include "Math/kmArray2.h"
#include "Math/krArray1.h"

namespace {

u32 LiveBlocks() { return krMem::Instance()->GetCategoryCount(krMEMCAT_DEFAULT); }

template <class T>
T* Block(u32 count) {
  return static_cast<T*>(KR_ALLOC(count * sizeof(T), krMEMCAT_DEFAULT));
}

}  // namespace

TEST(krArray1, OwnershipRules) {
  const u32 before = LiveBlocks();
  {
    krArray1<int> a;
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_TRUE(a.OwnsData());

    int* first = Block<int>(4);
    int* second = Block<int>(8);
    a.Attach(first, 4, true);
    a.Set(second, 8, true);  // Set does not free the first block
    EXPECT_EQ(LiveBlocks(), before + 2);
    KR_FREE(first);
    a.Attach(nullptr, 0, false);  // Attach frees the owned second block
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_FALSE(a.OwnsData());

    int borrowed[3] = {1, 2, 3};
    a.Attach(borrowed, 3, false);
    a.Free();  // not owned: nothing to free
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_TRUE(a.OwnsData());
    EXPECT_EQ(borrowed[2], 3);

    a.Attach(Block<int>(2), 2, true);  // freed by the destructor
  }
  EXPECT_EQ(LiveBlocks(), before);
}

TEST(kmArray2, OwnershipAndAddressing) {
  const u32 before = LiveBlocks();
  {
    kmArray2<short> a;
    EXPECT_EQ(a.GetWidth(), 0u);
    EXPECT_TRUE(a.OwnsData());
    short* data = Block<short>(12);
    a.Attach(data, 4, 3, true);
    EXPECT_EQ(a.GetPtr(0, 0), data);
    EXPECT_EQ(a.GetPtr(3, 0), data + 3);
    EXPECT_EQ(a.GetPtr(1, 2), data + 9);

    short* other = Block<short>(2);
    a.Set(other, 2, 1, true);
    EXPECT_EQ(LiveBlocks(), before + 2);
    KR_FREE(data);
    a.Free();
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_EQ(a.GetHeight(), 0u);
    EXPECT_TRUE(a.OwnsData());
  }
  EXPECT_EQ(LiveBlocks(), before);
}

TEST(kmArray2, SetSizeOfByteArrays) {
  const u32 before = LiveBlocks();
  kmArray2<unsigned char> a;
  ASSERT_TRUE(a.SetSize(4, 2));
  EXPECT_EQ(LiveBlocks(), before + 1);
  unsigned char* storage = a.GetData();
  std::memcpy(storage, "abcdefgh", 8);

  // Same element count: the storage stays.
  ASSERT_TRUE(a.SetSize(2, 4));
  EXPECT_EQ(a.GetData(), storage);
  EXPECT_EQ(a.GetWidth(), 2u);
  EXPECT_EQ(a.GetHeight(), 4u);

  // A new count reallocates and keeps the content.
  ASSERT_TRUE(a.SetSize(100, 100));
  EXPECT_EQ(std::memcmp(a.GetData(), "abcdefgh", 8), 0);
  EXPECT_EQ(LiveBlocks(), before + 1);

  // A size of 0 frees.
  EXPECT_TRUE(a.SetSize(0, 7));
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetWidth(), 0u);
  EXPECT_TRUE(a.OwnsData());
  EXPECT_EQ(LiveBlocks(), before);

  // Borrowed data is copied into a block of the array's own, never reallocated.
  unsigned char borrowed[4] = {1, 2, 3, 4};
  a.Set(borrowed, 2, 2, false);
  ASSERT_TRUE(a.SetSize(3, 2));
  EXPECT_NE(a.GetData(), borrowed);
  EXPECT_TRUE(a.OwnsData());
  EXPECT_EQ(a.GetData()[3], 4);

  // A count beyond 32 bits is refused and changes nothing.
  unsigned char* kept = a.GetData();
  EXPECT_FALSE(a.SetSize(0x10000, 0x10000));
  EXPECT_EQ(a.GetData(), kept);
  EXPECT_EQ(a.GetWidth(), 3u);
  a.Free();
  EXPECT_EQ(LiveBlocks(), before);
}
