#include "Backend/Utils/SizedBlock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Utils/MappedFileGuard.h"
#include "Backend/Utils/MappedSizedBlock.h"
#include "tests/ToolSupport.h"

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

// A mapped file is a sized block like any other: its bytes, then zero padding; writes stay
// in the block; pages handed back come again from the file; other memory is never touched.
TEST(SizedBlock, MappedFileBlocks) {
  test::ScratchFolder folder;
  const std::string path = folder.file("data.bin");
  std::vector<std::uint8_t> bytes(3 * 4096 * 5 + 123);  // not a whole number of pages
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + i / 4096);
  ASSERT_TRUE(test::writeFileBytes(path, bytes));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(mapFileIntoSizedBlock(fd, bytes.size() + 1, 16), nullptr);  // longer than the file
  auto* block = static_cast<std::uint8_t*>(mapFileIntoSizedBlock(fd, bytes.size(), 8192));
  ::close(fd);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(getSizedBlockSize(block), bytes.size() + 8192);
  EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);
  for (std::size_t i = bytes.size(); i < bytes.size() + 8192; ++i) ASSERT_EQ(block[i], 0) << i;

  block[5000] ^= 0xFF;  // a write stays in the block
  EXPECT_TRUE(test::readFileBytes(path) == bytes);
  releaseMappedFileBytes(block + 100, bytes.size());  // every whole page but the first
  EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);  // the written page came back from the file
  releaseMappedFileBytes(block + bytes.size() + 1, 4096);  // the padding is not handed back
  for (std::size_t i = bytes.size(); i < bytes.size() + 8192; ++i) ASSERT_EQ(block[i], 0) << i;

  void* copy = duplicateSizedBlock(block);
  ASSERT_EQ(getSizedBlockSize(copy), bytes.size() + 8192);
  EXPECT_EQ(std::memcmp(copy, bytes.data(), bytes.size()), 0);
  freeSizedBlock(&block);
  EXPECT_EQ(block, nullptr);

  // Ordinary memory, and a block once mapped but freed, are left alone.
  auto* plain = static_cast<std::uint8_t*>(copy);
  releaseMappedFileBytes(plain, bytes.size());
  EXPECT_EQ(std::memcmp(plain, bytes.data(), bytes.size()), 0);
  freeSizedBlock(&plain);
}

// Another program shortening the file while its mapped block is read: the pages past the
// new end read as zeros instead of ending the process with SIGBUS; the bytes still in the
// file are its own. The block is guarded however many mappings the process holds
// already (open documents keep their files mapped): here 2,500 others.
TEST(SizedBlock, MappedFileShortenedWhileRead) {
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("small.bin"), std::vector<std::uint8_t>(100, 1)));
  const int smallFd = ::open(folder.file("small.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(smallFd, 0);
  std::vector<void*> others;
  for (int i = 0; i < 2500; ++i) {
    void* other = mapFileIntoSizedBlock(smallFd, 100, 16);
    ASSERT_NE(other, nullptr);
    others.push_back(other);
  }
  ::close(smallFd);
  const std::string path = folder.file("growing.bin");
  std::vector<std::uint8_t> bytes(6 * 4096);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(1 + i % 251);
  ASSERT_TRUE(test::writeFileBytes(path, bytes));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto* block = static_cast<std::uint8_t*>(mapFileIntoSizedBlock(fd, bytes.size(), 16));
  ::close(fd);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  const std::size_t zeroed = mappedFilePagesZeroed();
  EXPECT_EQ(std::memcmp(block, bytes.data(), 4096), 0);
  for (std::size_t i = 4096; i < bytes.size(); i += 1000) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(mappedFilePagesZeroed() - zeroed, 5u);
  // Counted for this mapping alone: its reader can tell its own bytes went.
  EXPECT_EQ(mappedFilePagesZeroedIn(block), 5u);
  EXPECT_EQ(mappedFilePagesZeroedIn(others.front()), 0u);
  block[4096 * 3] = 7;  // the zero page is the block's own copy, writable as the rest
  EXPECT_EQ(block[4096 * 3], 7);
  freeSizedBlock(&block);
  for (void* other : others) freeSizedBlock(&other);
}

}  // namespace
}  // namespace od
