// What the dialog tests share: a modal runner that plays the user's part inside the run.
#pragma once

#include <QDialog>
#include <functional>

#include "Controllers/Windows/ODWindowController.h"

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

}  // namespace od
