/*
 * Asks two yes-or-no questions, keeping the answers in members that the check boxes mirror.
 * prepareToShow loads them from the user defaults and performOk writes them back. shouldAsk reads
 * the second answer straight from the defaults, so it needs no dialog.
 */
#include "Effects/Dialogs/Widgets/ODSlideshowVelcronDialog.h"

#include <QCheckBox>
#include <QDialog>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODSlideshowVelcronDialog::ODSlideshowVelcronDialog() : ODWindowController(QStringLiteral("ODSlideshowVelcronDialog")) {}

bool ODSlideshowVelcronDialog::shouldAsk(bool sharedSlideShow) {
  return sharedSlideShow && !UserDefaults::standardUserDefaults().boolForKey(kODSlideShowEnhanceWithVelcronDontShow);
}

bool ODSlideshowVelcronDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Slide Show"));
  ODDialogLayout layout(window);
  layout.addText(tr("Each slide can be enhanced with the automatic Velcron correction while the slide show runs."));
  enhanceBox_ = layout.addCheckBox(tr("Enhance slides with Velcron"));
  dontShowBox_ = layout.addCheckBox(tr("Do not show this message again"));
  // A click goes straight into the members, which is why performOk can store them without reading
  // the boxes.
  connect(enhanceBox_, &QCheckBox::toggled, this, [this](bool on) { enhance_ = on; });
  connect(dontShowBox_, &QCheckBox::toggled, this, [this](bool on) { dontShow_ = on; });
  layout.addButtons(this);
  return true;
}

void ODSlideshowVelcronDialog::setEnhanceWithVelcron(bool on) {
  enhance_ = on;
  // Before buildWindow there is no box and only the member changes. Afterwards a changed tick
  // emits toggled, which just stores the same value again.
  if (enhanceBox_) enhanceBox_->setChecked(on);
}

void ODSlideshowVelcronDialog::setDontShowAgain(bool on) {
  dontShow_ = on;
  if (dontShowBox_) dontShowBox_->setChecked(on);
}

void ODSlideshowVelcronDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // Reloaded at each showing, so ticks left from a cancelled one are dropped.
  setEnhanceWithVelcron(d.boolForKey(kODSlideShowEnhanceWithVelcron));
  setDontShowAgain(d.boolForKey(kODSlideShowEnhanceWithVelcronDontShow));
}

void ODSlideshowVelcronDialog::performOk() {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // Both answers are stored before the base class handles OK.
  d.setBool(enhance_, kODSlideShowEnhanceWithVelcron);
  d.setBool(dontShow_, kODSlideShowEnhanceWithVelcronDontShow);
  ODWindowController::performOk();
}

}  // namespace od
