#include "Platform/CarbonCore/HugePages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace od {
namespace {

std::uint8_t patternAt(std::size_t i) { return std::uint8_t(i * 131 + (i >> 12)); }

// Mapping a buffer's pages ahead of the thread that fills it never touches what was
// written: before it, while it runs beside the filling, and over odd ends of the buffer.
TEST(HugePages, PagesMappedAheadKeepTheBytesWritten) {
  struct Case {
    const char* what;
    std::size_t length, offset;
    bool besideFilling;
  } cases[] = {
      {"filled first, then mapped", std::size_t(9) << 20, 0, false},
      {"mapped while it is filled", std::size_t(24) << 20, 0, true},
      {"a start and an end within pages", (std::size_t(5) << 20) + 123, 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* block = static_cast<std::uint8_t*>(std::malloc(c.length + c.offset));
    ASSERT_NE(block, nullptr);
    std::uint8_t* data = block + c.offset;
    auto fill = [&] {
      for (std::size_t i = 0; i < c.length; ++i) data[i] = patternAt(i);
    };
    std::atomic<bool> stop{false};
    if (c.besideFilling) {
      std::thread mapper([&] { mapBufferPagesAhead(data, c.length, stop); });
      fill();
      stop = true;
      mapper.join();
    } else {
      fill();
      mapBufferPagesAhead(data, c.length, stop);
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.length; ++i) wrong += data[i] != patternAt(i);
    EXPECT_EQ(wrong, 0u);
    std::free(block);
  }
}

}  // namespace
}  // namespace od
