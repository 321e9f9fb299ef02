// Test support for the image operations: rows and a hash of a context's pixels, and a
// fixture under which reported messages become the script's result.
#pragma once

#include <cstdint>

#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od::testsupport {

inline std::uint8_t* rowOf(CGContextRef c, std::size_t y = 0) {
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

/// FNV-1a over the pixel bytes, mixed with the size.
inline std::uint64_t pixelHash(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h ^ CGBitmapContextGetWidth(c) << 32 ^ CGBitmapContextGetHeight(c);
}

/// Messages reported during the test become the script's result (scriptResultStr).
class MessageCapturingFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    context->scriptActive = true;
  }
  void TearDown() override {
    context->scriptActive = false;
    context->scriptResultStr.clear();
    CoreFixture::TearDown();
  }
};

}  // namespace od::testsupport
