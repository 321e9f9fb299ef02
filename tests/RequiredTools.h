// Tests that need an outside tool or oracle (Pillow, ImageMagick, pngcheck, ffmpeg,
// ExifTool, a CMYK profile): on a developer's machine without it the test is skipped
// and says why; under CI (the environment variable CI is set) a missing tool fails the
// test, because scripts/install-deps.sh installs every one of them and a skip there would
// only hide a missing install step. File-system capabilities (extended attributes) are not
// tools: tests that need them skip everywhere, saying why.
#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace od::test {

inline bool runningUnderCI() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string_view(ci) != "0" && std::string_view(ci) != "false";
}

}  // namespace od::test

// Use at the top of a test body: OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
#define OD_REQUIRE_INSTALLED(present, what)                                                     \
  do {                                                                                          \
    if (!(present)) {                                                                           \
      if (::od::test::runningUnderCI()) {                                                       \
        FAIL() << (what) << " is missing; scripts/install-deps.sh installs it";                 \
      } else {                                                                                  \
        GTEST_SKIP() << "needs " << (what);                                                     \
      }                                                                                         \
    }                                                                                           \
  } while (0)
