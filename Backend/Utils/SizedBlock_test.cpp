#include "Backend/Utils/SizedBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

TEST(SizedBlock, SizeHeaderZeroFillAndAlignment) {
  void* empty = allocateSizedBlock(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(getSizedBlockSize(empty), 0u);
  EXPECT_EQ(getSizedBlockSize(nullptr), 0u);
  freeSizedBlock(&empty);
  EXPECT_EQ(empty, nullptr);

  auto* b = static_cast<std::uint8_t*>(allocateSizedBlock(100));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
  EXPECT_EQ(getSizedBlockSize(b), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0);
  freeSizedBlock(&b);
  EXPECT_EQ(allocateSizedBlock(std::uint64_t(1) << 62), nullptr);
}

TEST(SizedBlock, ResizeKeepsPrefixAndZeroFillsGrowth) {
  auto* b = static_cast<char*>(allocateSizedBlock(10));
  std::memcpy(b, "0123456789", 10);
  resizeSizedBlock(&b, 20);
  ASSERT_EQ(getSizedBlockSize(b), 20u);
  EXPECT_EQ(std::memcmp(b, "0123456789\0\0\0\0\0\0\0\0\0\0", 20), 0);
  resizeSizedBlock(&b, 4);
  ASSERT_EQ(getSizedBlockSize(b), 4u);
  EXPECT_EQ(std::memcmp(b, "0123", 4), 0);
  char* none = nullptr;
  resizeSizedBlock(&none, 3);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(getSizedBlockSize(none), 3u);
  freeSizedBlock(&none);
  freeSizedBlock(&b);
}

TEST(SizedBlock, NullRules) {
  char* p = nullptr;
  freeSizedBlock(&p);
  freeSizedBlock(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(duplicateSizedBlock(nullptr), nullptr);

  Handle h = newHandleFromSizedBlock(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  freeHandleAndClearRef(&h);
  EXPECT_EQ(h, nullptr);
  freeHandleAndClearRef(&h);
}

TEST(SizedBlock, DuplicateAndHandleCopy) {
  auto* b = static_cast<char*>(allocateSizedBlock(5));
  std::memcpy(b, "hello", 5);
  auto* d = static_cast<char*>(duplicateSizedBlock(b));
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, b);
  EXPECT_EQ(getSizedBlockSize(d), 5u);
  EXPECT_EQ(std::memcmp(d, "hello", 5), 0);
  Handle h = newHandleFromSizedBlock(b);
  ASSERT_EQ(GetHandleSize(h), 5);
  EXPECT_EQ(std::memcmp(*h, "hello", 5), 0);
  EXPECT_FALSE(HIsLocked(h));
  Handle t = nullptr;
  EXPECT_EQ(newHandlePreferringTemporary(&t, 7), 0);
  EXPECT_EQ(GetHandleSize(t), 7);
  freeHandleAndClearRef(&t);
  freeHandleAndClearRef(&h);
  freeSizedBlock(&d);
  freeSizedBlock(&b);
}

}  // namespace
}  // namespace od
