/*
 * Runs the dialog without a user by installing a runner in place of the modal loop. The runner
 * notes what the dialog shows, enters its own answers and clicks OK or Cancel. One test makes
 * three runs and checks the user defaults after each; since a run starts from what the previous
 * one stored, their order matters.
 */
#include "Effects/Dialogs/Widgets/ODSlideshowVelcronDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The test sets ok, enhance and dontShow before a run; the two shown fields report back what the
// dialog offered.
struct SlideshowAnswerRunner : ODModalRunner {
  bool ok = true, enhance = false, dontShow = false;
  bool shownEnhance = false, shownDontShow = false;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // Valid only while this runner is installed for this one kind of dialog.
    auto& d = static_cast<ODSlideshowVelcronDialog&>(controller);
    // Read before the answers below overwrite them.
    shownEnhance = d.enhanceWithVelcron();
    shownDontShow = d.dontShowAgain();
    d.setEnhanceWithVelcron(enhance);
    d.setDontShowAgain(dontShow);
    ok ? controller.okClick() : controller.cancelClick();
    // The code stored by stopModalWithCode is the run's result, so the click has to come first.
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

TEST(ODSlideshowVelcronDialog, StoresTheAnswersOnOkAndStopsAskingWhenTold) {
  ensureTestApplication();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(false, kODSlideShowEnhanceWithVelcron);
  defaults.setBool(false, kODSlideShowEnhanceWithVelcronDontShow);
  auto runner = std::make_shared<SlideshowAnswerRunner>();
  ODWindowController::setModalRunner(runner);

  EXPECT_TRUE(ODSlideshowVelcronDialog::shouldAsk(true));
  EXPECT_FALSE(ODSlideshowVelcronDialog::shouldAsk(false));  // only the shared show asks

  // Cancel keeps the stored answers.
  runner->ok = false;
  // Both answers differ from the stored false, so a write on Cancel would show.
  runner->enhance = runner->dontShow = true;
  // A new dialog for each run means that only the defaults carry answers over.
  EXPECT_FALSE(ODSlideshowVelcronDialog::slideshowVelcronDialog()->runModalForHostWindow(nullptr));
  EXPECT_FALSE(defaults.boolForKey(kODSlideShowEnhanceWithVelcron));
  EXPECT_FALSE(defaults.boolForKey(kODSlideShowEnhanceWithVelcronDontShow));

  runner->ok = true;
  runner->dontShow = false;
  EXPECT_TRUE(ODSlideshowVelcronDialog::slideshowVelcronDialog()->runModalForHostWindow(nullptr));
  EXPECT_TRUE(defaults.boolForKey(kODSlideShowEnhanceWithVelcron));
  EXPECT_TRUE(ODSlideshowVelcronDialog::shouldAsk(true));

  // The next question shows the stored answers; the box ticked stops the questions.
  runner->dontShow = true;
  EXPECT_TRUE(ODSlideshowVelcronDialog::slideshowVelcronDialog()->runModalForHostWindow(nullptr));
  EXPECT_TRUE(runner->shownEnhance);
  // Still false although the runner now ticks the box: the value was noted before the tick.
  EXPECT_FALSE(runner->shownDontShow);
  EXPECT_TRUE(defaults.boolForKey(kODSlideShowEnhanceWithVelcronDontShow));
  EXPECT_FALSE(ODSlideshowVelcronDialog::shouldAsk(true));

  // The runner is set on the class, not on one dialog, so it must be taken out again for later
  // tests.
  ODWindowController::setModalRunner(nullptr);
  defaults.removeObjectForKey(kODSlideShowEnhanceWithVelcron);
  defaults.removeObjectForKey(kODSlideShowEnhanceWithVelcronDontShow);
}

}  // namespace
}  // namespace od
