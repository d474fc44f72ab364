// Memory blocks, handles, the failure control and rectangles.
#include <gtest/gtest.h>

#include "abi/filter_record.h"
#include "support/plugin_testing.h"

// Checks the block, handle and rectangle helpers: cleared memory is zero, disposing null is
// allowed and a negative size yields null.
TEST(Memory, ClearedBlocksAndHandles)
{
    auto* block = static_cast<uint8_t*>(NewPtrClear(1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], 0);
    DisposePtr(block);
    DisposePtr(nullptr);
    Handle handle = NewHandle(12);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(*handle, nullptr);
    static_cast<uint8_t*>(*handle)[11] = 7;
    DisposeHandle(handle);
    EXPECT_EQ(NewPtr(-1), nullptr);
}

TEST(Memory, TheChosenAllocationFailsOnce)
{
    // NewPtr, NewPtrClear and NewHandle share one count, so the third call fails although it is
    // the first for a handle. The fourth succeeds, as the failure happens once.
    PITestingFailAllocation(3);
    void* first = NewPtr(8);
    void* second = NewPtrClear(8);
    Handle third = NewHandle(8);
    void* fourth = NewPtr(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    DisposePtr(first);
    DisposePtr(second);
    DisposePtr(fourth);
}

TEST(Rectangles, SetTakesLeftTopRightBottom)
{
    HostRect rect;
    PISetRect(&rect, 1, 2, 3, 4);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 4);
    EXPECT_FALSE(EmptyRect(&rect));
    // A side of zero length is enough to be empty, and so is one whose end lies before its start,
    // such as 5 to 4.
    const HostRect empties[] = {{0, 0, 0, 0}, {5, 0, 5, 10}, {0, 5, 10, 4}, {3, 3, 1, 9}};
    for (const HostRect& empty : empties)
        EXPECT_TRUE(EmptyRect(&empty));
}
