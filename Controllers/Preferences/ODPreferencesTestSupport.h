// Runs the preferences window's modal session in tests: a script acts on the window,
// then OK or Cancel ends it, as a user's click would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/UserFoldersSupport.h"

namespace od::test {

struct ScriptedPreferencesRunner : ODModalRunner {
  std::function<void(ODPreferencesDialog&)> script;
  bool pressOk = true;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    if (script) script(static_cast<ODPreferencesDialog&>(controller));
    if (pressOk)
      controller.okClick();
    else
      controller.cancelClick();
    return pressOk ? kODReturnCodeOK : kODReturnCodeCancel;
  }
  void stopModalWithCode(long) override {}
};

/// A suite over the real preferences window: user folders of its own for the suite, the
/// core started as installed and the scripted modal runner for each test.
class PreferencesWindowTest : public ::testing::Test {
 protected:
  // The preferences follow the folders: the suite reads its own (none yet), and the
  // suites after it read the run's again, not what this one stored in memory.
  static void SetUpTestSuite() {
    folders_ = new OwnUserFolders;
    UserDefaults::standardUserDefaults().reloadPersistentDomain();
  }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
    UserDefaults::standardUserDefaults().reloadPersistentDomain();
  }
  void SetUp() override {
    ensureTestApplication();
    startCoreAsInstalled();
    runner_ = std::make_shared<ScriptedPreferencesRunner>();
    ODWindowController::setModalRunner(runner_);
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  /// Runs the window's modal session over a copy of the defaults: the script, then OK or
  /// Cancel.
  bool runDialog(ODPreferencesDialog& dialog, bool ok, std::function<void(ODPreferencesDialog&)> script) {
    runner_->pressOk = ok;
    runner_->script = std::move(script);
    if (!ODUserDefaults::makeCopyUserDefaults()) return false;
    return dialog.runModalForHostWindow(nullptr);
  }

  static inline OwnUserFolders* folders_ = nullptr;
  std::shared_ptr<ScriptedPreferencesRunner> runner_;
};

}  // namespace od::test
