/*
 * Exercises the handle calls from outside: one test takes a handle through growth, appending,
 * copying, locking and disposal, the other tries null, negative, oversized and zero sizes.
 */
#include "Platform/CarbonCore/MacMemory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

TEST(MacMemory, HandleLifecycle) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::memcmp(*h, "\0\0\0\0", 4), 0);
  std::memcpy(*h, "abcd", 4);
  SetHandleSize(h, 8);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(std::memcmp(*h, "abcd\0\0\0\0", 8), 0);
  ASSERT_EQ(PtrAndHand("xy", h, 2), noErr);
  EXPECT_EQ(GetHandleSize(h), 10);
  // The handle grew to 8 bytes before "xy" was appended at offset 8, so 'y' is at index 9.
  EXPECT_EQ((*h)[9], 'y');
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(std::memcmp(*copy, *h, 10), 0);
  HLock(h);
  EXPECT_TRUE(HIsLocked(h));
  HUnlock(h);
  EXPECT_FALSE(HIsLocked(h));
  DisposeHandle(h);
  DisposeHandle(copy);
}

TEST(MacMemory, NullAndHostileSizes) {
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(NewHandle(-1), nullptr);
  // Above the 2^46 cap, so it is refused before allocating, whatever memory the machine has.
  EXPECT_EQ(NewHandle(Size(1) << 50), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  // Starts nonzero so that the check below proves the call wrote it.
  OSErr err = 1;
  Handle h = TempNewHandle(0, &err);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(GetHandleSize(h), 0);
  DisposeHandle(h);
}

}  // namespace
}  // namespace od
