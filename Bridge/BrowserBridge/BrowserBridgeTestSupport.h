// Test support for the browser bridge: the core started as the program starts it, a
// scratch folder, and the user's side of the alerts (what they say is kept, the answer
// is the test's).
#pragma once

#include <string>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od::test {

class BrowserBridgeFixture : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    saved_ = hostServices();
    HostServices services = saved_;
    services.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return alertAnswer;
    };
    installHostServices(services);
  }
  void TearDown() override {
    installHostServices(saved_);
    testsupport::CoreFixture::TearDown();
  }
  ScratchFolder dir;
  std::vector<std::string> alerts;
  /// The button the user answers with.
  int alertAnswer = 0;

 private:
  HostServices saved_;
};

}  // namespace od::test
