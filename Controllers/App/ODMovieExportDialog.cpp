/*
 * Lets the user pick how a movie becomes frames, keeping the whole answer in one settings value
 * that the widgets only mirror. The setters correct a value first, store it, then update whichever
 * widgets exist, so they also work before the window is built. User input comes back through the
 * same setters, and the settings are stored only after the dialog is confirmed.
 */
#include "Controllers/App/ODMovieExportDialog.h"

#include <QAbstractButton>
#include <QIntValidator>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODMovieExportDialog::ODMovieExportDialog() : ODWindowController(QStringLiteral("ODMovieExportDialog")) {}

std::unique_ptr<ODMovieExportDialog> ODMovieExportDialog::movieExportDialog() {
  return std::make_unique<ODMovieExportDialog>();
}

void ODMovieExportDialog::setAllowsStillFrame(bool allows) {
  settings_.allowsStillFrame = allows;
  // Withdrawing the still frame while it is chosen moves the choice to every frame, so a disabled
  // button never stays the selected mode.
  if (!allows && settings_.saveMode == 0) setSaveMode(2);
  if (modes_)
    if (QAbstractButton* still = modes_->button(0))
      validateWithReason(still, allows, tr("This movie gives no still frame: choose another way"));
}

void ODMovieExportDialog::setSaveMode(long mode) {
  mode = std::clamp<long>(mode, 0, 2);
  // Runs after the clamp, so without a still frame -3 becomes 0 and then 2, while 9 is already 2.
  if (mode == 0 && !settings_.allowsStillFrame) mode = 2;
  // Read before the mode changes; the signal below goes out only when the answer differs
  // afterwards.
  const bool could = canEditSpeedRatio();
  settings_.saveMode = mode;
  if (modes_)
    if (QAbstractButton* button = modes_->button(int(mode)); button && !button->isChecked()) button->setChecked(true);
  if (interval_) validateWithReason(interval_, canEditSpeedRatio(), tr("Choose \"Frames at an interval\" first"));
  if (could != canEditSpeedRatio()) emit canEditSpeedRatioChanged(canEditSpeedRatio());
}

void ODMovieExportDialog::setSpeedRatio(long milliseconds) {
  settings_.speedRatio =
      std::clamp(milliseconds, ODMovieExportSettings::kMinimumInterval, ODMovieExportSettings::kMaximumInterval);
  // The text is compared, not the number, so a clamped value or one typed with leading zeros is
  // rewritten in plain form.
  if (interval_ && interval_->text() != QString::number(settings_.speedRatio))
    interval_->setText(QString::number(settings_.speedRatio));
}

bool ODMovieExportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Movie Export"));
  ODDialogLayout layout(window);
  framesLabel_ = layout.addText(QString());
  modes_ = new QButtonGroup(window);
  const QString titles[] = {tr("One still frame"), tr("Frames at an interval"), tr("Every frame of the movie")};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(titles[i], window);
    button->setAccessibleName(titles[i]);
    // The button's id is the save mode itself, which lets setSaveMode look up the button and
    // idClicked pass its id on unchanged.
    modes_->addButton(button, i);
    layout.addRow(QString(), button);
  }
  interval_ = new QLineEdit(window);
  interval_->setAccessibleName(tr("Interval (ms)"));
  // The interval is a whole number of milliseconds within the field's limits.
  interval_->setValidator(new QIntValidator(int(ODMovieExportSettings::kMinimumInterval),
                                            int(ODMovieExportSettings::kMaximumInterval), interval_));
  layout.addRow(tr("Interval (ms):"), interval_);
  layout.addButtons(this);
  // idClicked comes from user clicks only, so setSaveMode checking a button does not call back
  // into itself.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setSaveMode(id); });
  connect(interval_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const long value = interval_->text().toLong(&ok);
    if (ok) setSpeedRatio(value);
    else interval_->setText(QString::number(settings_.speedRatio));
  });
  return true;
}

void ODMovieExportDialog::showSettings() {
  if (framesLabel_) framesLabel_->setText(tr("The movie has %1 frames.").arg(settings_.movieFramesCount));
  // Goes before the mode: it may turn a stored mode 0 into 2, and the next line then reads the
  // corrected value.
  setAllowsStillFrame(settings_.allowsStillFrame);
  setSaveMode(settings_.saveMode);
  setSpeedRatio(settings_.speedRatio);
}

void ODMovieExportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  showSettings();
}

void ODMovieExportDialog::performOk() {
  // A value typed but not yet ended counts as entered.
  if (interval_) {
    bool ok = false;
    const long value = interval_->text().toLong(&ok);
    // Text that is no number, such as an empty field, leaves the last accepted interval in place.
    if (ok) setSpeedRatio(value);
  }
  ODWindowController::performOk();
}

int ODMovieExportDialog::askAndStore(long movieFramesCount, bool allowsStillFrame, QWidget* host) {
  auto dialog = movieExportDialog();
  // The dialog edits its own copy, so cancelling drops the changes with it.
  dialog->settings_ = ODMovieExportSettings::stored(allowsStillFrame, movieFramesCount);
  if (!dialog->runModalForHostWindow(host)) return 2;
  dialog->settings_.store();
  return 1;
}

}  // namespace od
