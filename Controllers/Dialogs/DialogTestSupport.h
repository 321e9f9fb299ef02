// What the dialog tests share: a modal runner that plays the user's part inside the run,
// and the fixture that installs it.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {

// Plays the user's part inside the modal run, then presses OK or Cancel.
struct ScriptedRunner : ODModalRunner {
  std::function<void(ODWindowController&, QDialog&)> script;
  bool pressOk = true;
  long code = -99;
  long runModalForWindow(ODWindowController& controller, QDialog& window) override {
    code = -99;
    if (script) script(controller, window);
    if (pressOk)
      controller.okClick();
    else
      controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// A test of dialog windows: the core as installed, and the scripted runner for every modal run.
class ScriptedDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner_ = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner_);
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  std::shared_ptr<ScriptedRunner> runner_;
};

}  // namespace od
