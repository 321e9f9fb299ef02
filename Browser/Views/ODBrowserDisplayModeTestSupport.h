// A test fixture for what follows the browser's display mode: the application and the
// core made once, the stored mode set by the test and removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "Backend/Shared/Core/StartCore.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

class BrowserDisplayModeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    startCore();
  }
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserDisplayMode"); }
  static void setMode(std::int64_t mode) { UserDefaults::standardUserDefaults().setInteger(mode, "ODBrowserDisplayMode"); }
};

}  // namespace od
