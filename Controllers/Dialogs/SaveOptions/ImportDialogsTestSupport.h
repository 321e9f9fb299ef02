// For the tests of the import and conflict dialogs: a modal runner that plays the user on
// the shown dialog (the action), then ends it with OK or Cancel unless the action already
// chose how it ends.
#pragma once

#include <functional>
#include <optional>

#include "Controllers/Windows/ODWindowController.h"

namespace od::test {

template <class Dialog>
struct ActingModalRunner : ODModalRunner {
  std::function<void(Dialog&)> action;
  /// OK (true) or Cancel (false) after the action; nothing when the action ends the run.
  std::optional<bool> pressOk = true;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    code = 0;
    if (action) action(dynamic_cast<Dialog&>(controller));
    if (pressOk) *pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

}  // namespace od::test
