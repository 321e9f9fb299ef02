/*
 * Puts the two profile states on screen: buildWindow creates the controls and connects them,
 * prepareToShow fills them from the state, and each choice goes to the state first and then back
 * to the controls through refresh. Programmatic changes to the controls are made with their
 * signals blocked, since the same signals carry the user's choices. The control pointers are
 * tested before use, so the dialogs' methods also work when no window has been built.
 */
#include "Controllers/Dialogs/ODColorProfileDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QSignalBlocker>

#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString profileText(const char* text) { return QString::fromStdString(localizedText(text)); }

// Clearing, adding and selecting would each emit currentIndexChanged, which buildWindow connects
// to setColorProfile; in the assign dialog that would attach a profile and register an undo step
// merely by opening. A selection of -1 leaves the pop-up without a current item.
void fillPopUp(QComboBox* popUp, const std::vector<ODProfileChoice>& items, int selection) {
  if (!popUp) return;
  const QSignalBlocker quiet(popUp);
  popUp->clear();
  for (const ODProfileChoice& item : items) popUp->addItem(QString::fromStdString(item.title));
  popUp->setCurrentIndex(selection);
}

}  // namespace

// ---- Change --------------------------------------------------------------------------

ODChangeColorProfileDialog::ODChangeColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                       std::shared_ptr<ODUndoManaging> undoManager)
    : ODWindowController(QStringLiteral("ODChangeColorProfileDialog")),
      state_(ODProfileDocument::of(data), installedProfileChoices()),
      undoManager_(std::move(undoManager)) {}

void ODChangeColorProfileDialog::setColorProfile(int item) {
  state_.setColorProfile(item);
  refresh();
}

void ODChangeColorProfileDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // The state comes before the pop-up, because its prepareToShow builds the items and the
  // selection shown next.
  state_.prepareToShow();
  fillPopUp(colorProfilePopUp_, state_.items(), state_.selection());
  refresh();
}

void ODChangeColorProfileDialog::refresh() {
  if (source_) source_->setText(QString::fromStdString(state_.sourceProfileName()));
  if (priority_) {
    // Blocked so that the clamped index is not written back: a stored 7 shows as entry 4 while the
    // state keeps 7. Clamping before the cast also keeps a large stored number from wrapping in
    // int.
    const QSignalBlocker quiet(priority_);
    priority_->setCurrentIndex(int(std::clamp<std::int64_t>(state_.conversionPriority(), 0, 4)));
  }
  if (ok_)
    validateWithReason(ok_, state_.okEnabled(), QObject::tr("Choose a profile other than the picture's own first"));
}

void ODChangeColorProfileDialog::performOk() {
  // The default button's key reaches here even while OK is greyed.
  if (!state_.okEnabled()) return;
  // The conversion is done before the base class handles OK.
  state_.performOk();
  ODWindowController::performOk();
}

bool ODChangeColorProfileDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(profileText("Change Colour Profile"));
  ODDialogLayout layout(window);
  source_ = new QLabel(window);
  source_->setAccessibleName(profileText("Source profile"));
  layout.addRow(profileText("Source:"), source_);
  colorProfilePopUp_ = new QComboBox(window);
  colorProfilePopUp_->setAccessibleName(profileText("Destination profile"));
  connect(colorProfilePopUp_, &QComboBox::currentIndexChanged, this, [this](int i) { setColorProfile(i); });
  layout.addRow(profileText("Destination:"), colorProfilePopUp_);
  priority_ = new QComboBox(window);
  priority_->setAccessibleName(profileText("Rendering priority"));
  // The stored numbers are the rendering intents 0 to 4.
  priority_->addItems({profileText("Default"), profileText("Absolute Colorimetric"), profileText("Relative Colorimetric"),
                       profileText("Perceptual"), profileText("Saturation")});
  // Connected after the items are added: the first item added to an empty combo box becomes
  // current and emits index 0, which would replace the state's priority. The index itself is the
  // stored number, so the order of the entries must not change. Qt reports -1 when no item is
  // current, and that is ignored.
  connect(priority_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) state_.setConversionPriority(i);
  });
  layout.addRow(profileText("Priority:"), priority_);
  QDialogButtonBox* buttons = layout.addButtons(this);
  // The layout hands back the whole button box, so OK is found by its role; refresh needs it to
  // grey it out.
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(b);
  return true;
}

// ---- Assign --------------------------------------------------------------------------

ODAssignColorProfileDialog::ODAssignColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                                       std::shared_ptr<ODUndoManaging> undoManager)
    : ODWindowController(QStringLiteral("ODAssignColorProfileDialog")),
      state_(ODProfileDocument::of(data), installedProfileChoices(), std::move(undoManager)) {}

// The state changes the image at once. It can also refuse the item, and refresh then moves the
// pop-up back to the state's selection.
void ODAssignColorProfileDialog::setColorProfile(int item) {
  state_.setColorProfile(item);
  refresh();
}

void ODAssignColorProfileDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  state_.prepareToShow();
  fillPopUp(colorProfilePopUp_, state_.items(), state_.selection());
  refresh();
}

void ODAssignColorProfileDialog::refresh() {
  if (colorProfilePopUp_ && colorProfilePopUp_->currentIndex() != state_.selection()) {
    const QSignalBlocker quiet(colorProfilePopUp_);
    colorProfilePopUp_->setCurrentIndex(state_.selection());
  }
  if (doNothing_) {
    // The box shows the stored mode; without the block, setting it would run the toggled handler
    // and write the setting again.
    const QSignalBlocker quiet(doNothing_);
    doNothing_->setChecked(ODAssignColorProfileState::shouldDoNothing());
  }
}

void ODAssignColorProfileDialog::performOk() {
  // The state only reports whether the profile differs from the opening one; the callback is
  // optional and is left out when nothing changed.
  if (state_.performOk() && markDocumentChanged) markDocumentChanged();
  ODWindowController::performOk();
}

void ODAssignColorProfileDialog::performCancel() {
  // Puts the opening profile back on the image before the base class handles Cancel.
  state_.performCancel();
  ODWindowController::performCancel();
}

bool ODAssignColorProfileDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(profileText("Assign Colour Profile"));
  ODDialogLayout layout(window);
  layout.addText(profileText("The picture has no valid colour profile. The profile chosen is attached to it; "
                             "its pixels stay as they are."));
  colorProfilePopUp_ = new QComboBox(window);
  colorProfilePopUp_->setAccessibleName(profileText("Profile"));
  // The pop-up is still empty here; prepareToShow fills it with signals blocked, so this runs only
  // for later changes.
  connect(colorProfilePopUp_, &QComboBox::currentIndexChanged, this, [this](int i) { setColorProfile(i); });
  layout.addRow(profileText("Profile:"), colorProfilePopUp_);
  doNothing_ = layout.addCheckBox(profileText("Do not ask for pictures without a profile"));
  // Stored as soon as the box is toggled, so Cancel, which restores just the profile, leaves this
  // setting as it is.
  connect(doNothing_, &QCheckBox::toggled, this, [](bool on) { ODAssignColorProfileState::setShouldDoNothing(on); });
  layout.addButtons(this);
  return true;
}

}  // namespace od
