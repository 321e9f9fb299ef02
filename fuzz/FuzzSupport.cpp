// Linked into every fuzz target and into the regression driver: the core's start (see
// FuzzSupport.h) and the leak checker told that fontconfig keeps its configuration
// until the process ends.
#include "fuzz/FuzzSupport.h"

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "tests/FontconfigLeakSuppression.h"

namespace od::fuzz {

void startCoreOnce() {
  static const bool started = [] {
    test::resetCurrentParameterRecord();
    ODBContextManager::sharedInstance()->setStandardUserDefaults(
        std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister()));
    startCore();
    return true;
  }();
  (void)started;
}

std::shared_ptr<ODBPrivateContextManager> coreContext() {
  startCoreOnce();
  auto context = ODBContextManager::privateInstance();
  context->messageNormal = false;
  return context;
}

}  // namespace od::fuzz
