// Linked into every fuzz target and into the regression driver: the core's start (see
// FuzzSupport.h) and the leak checker told that fontconfig keeps its configuration
// until the process ends.
#include "fuzz/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "tests/FontconfigLeakSuppression.h"

namespace od::fuzz {

namespace {

// The run's folder (its preferences and every target's scratch files) goes with the
// process, so that repeated runs leave nothing behind in the temporary folder.
std::string gRunFolder;

void removeRunFolder() {
  std::error_code ec;
  if (!gRunFolder.empty()) std::filesystem::remove_all(gRunFolder, ec);
}

}  // namespace

void startCoreOnce() {
  static const bool started = [] {
    // A target never reads or writes the user's own preferences: the platform's
    // standard defaults live in a folder of the run.
    const std::string folder = makeTemporaryFolderPath();
    if (!folder.empty()) {
      setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
      gRunFolder = folder;
      std::atexit(removeRunFolder);
    }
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
