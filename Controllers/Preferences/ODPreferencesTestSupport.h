// Runs the preferences window's modal session in tests: a script acts on the window,
// then OK or Cancel ends it, as a user's click would.
#pragma once

#include <functional>

#include "Controllers/Preferences/ODPreferencesDialog.h"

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

}  // namespace od::test
