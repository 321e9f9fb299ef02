#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"

namespace od {
namespace {

// The last filter is kept below 100 KiB, or at any size when the user keeps large ones.
TEST(ImageFilterMode, LastFilterKeptBySize) {
  const struct {
    std::size_t bytes;
    bool rememberLarge, kept;
  } cases[] = {{0, false, true}, {102399, false, true}, {102400, false, false}, {102400, true, true}, {5000000, true, true}};
  for (const auto& c : cases) EXPECT_EQ(keepsLastFilterArchive(c.bytes, c.rememberLarge), c.kept) << c.bytes;
}

}  // namespace
}  // namespace od
