#include <gtest/gtest.h>

#include "platform/api.h"

namespace {

TEST(GlobalMemory, LocksAreCountedAndFreedHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 3528);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<void*>(bytes), block);  // movable: the handle is not the address
    EXPECT_EQ(bytes[0], 0);
    bytes[3527] = 1;
    EXPECT_EQ(GlobalLock(block), bytes);

    EXPECT_TRUE(GlobalUnlock(block));  // one lock left
    SetLastError(ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GlobalUnlock(block));  // unlocked: a zero result, but no error
    EXPECT_EQ(GetLastError(), DWORD{NO_ERROR});
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_LOCKED});

    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalLock(block), nullptr);
}

}  // namespace
