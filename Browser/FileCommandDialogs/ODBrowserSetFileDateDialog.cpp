/*
 * The widgets show an ODSetFileDateDialogState, which holds the settings and decides what is
 * enabled. A switch changes state_ first, then showState writes the whole state back to the
 * switches, the step and the OK button with signals blocked. The constructor fills the state and
 * the pickers before it connects them, so the filling triggers no handler.
 * runBrowserSetFileDateDialog stores the settings and returns the dates only after an accepted
 * dialog.
 */
#include "Browser/FileCommandDialogs/ODBrowserSetFileDateDialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString dateText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// Rounds to the nearest millisecond, so that a product just below a whole number does not lose
// one; without a date it gives the current time.
QDateTime shownDate(const std::optional<Date>& d) {
  return d ? QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970(*d) * 1000)))
           : QDateTime::currentDateTime();
}

// The reverse of shownDate; the divisor is a double, so parts of a second survive: 1500 ms gives
// 1.5 s.
Date pickedDate(const QDateTimeEdit* e) {
  return dateFromSecondsSince1970(double(e->dateTime().toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace

ODBrowserSetFileDateDialog::ODBrowserSetFileDateDialog(const std::string& name, bool offsetEditable,
                                                       std::optional<Date> creation, std::optional<Date> modification,
                                                       QWidget* host)
    : QDialog(host) {
  setWindowTitle(QString::fromStdString(name));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Makes both date pickers alike. The dialog owns them as their parent, and the label serves as
  // the accessible name because the form row shows a check box in its place.
  const auto picker = [this](const char* label) {
    auto* e = new QDateTimeEdit(this);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e->setAccessibleName(dateText(label));
    return e;
  };
  setCreation_ = new QCheckBox(dateText("Set the creation date"), this);
  creation_ = picker("Creation date");
  creation_->setObjectName(QStringLiteral("creationPicker"));
  form->addRow(setCreation_, creation_);
  setModification_ = new QCheckBox(dateText("Set the modification date"), this);
  modification_ = picker("Modification date");
  modification_->setObjectName(QStringLiteral("modificationPicker"));
  form->addRow(setModification_, modification_);
  alwaysMod_ = new QCheckBox(dateText("Creation date from modification date"), this);
  alwaysCreation_ = new QCheckBox(dateText("Modification date from creation date"), this);
  form->addRow(alwaysMod_);
  form->addRow(alwaysCreation_);
  offset_ = new QSpinBox(this);
  // The limits come from the state class, so the field cannot offer a step outside them.
  offset_->setRange(int(ODSetFileDateDialogState::kMinimumOffset), int(ODSetFileDateDialogState::kMaximumOffset));
  offset_->setSuffix(dateText(" s"));
  offset_->setAccessibleName(dateText("Seconds between files"));
  form->addRow(dateText("Seconds between files"), offset_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Kept so that showState can enable OK or disable it with a reason.
  ok_ = buttons->button(QDialogButtonBox::Ok);

  state_.setFolder(offsetEditable);
  state_.load();
  state_.setFileCreationDate(creation ? creation : std::optional<Date>(pickedDate(creation_)));
  state_.setFileModDate(modification ? modification : std::optional<Date>(pickedDate(modification_)));
  creation_->setDateTime(shownDate(state_.fileCreationDate()));
  modification_->setDateTime(shownDate(state_.fileModDate()));
  // Runs before the connections below, so the first display does not count as a change by the
  // user.
  showState();

  // The comma runs the state change first and showState second; the other way round would show the
  // old state. The whole state is shown again because one switch can affect whether others are
  // enabled.
  connect(setCreation_, &QCheckBox::toggled, this, [this](bool on) { state_.setCreationDate(on), showState(); });
  connect(setModification_, &QCheckBox::toggled, this, [this](bool on) { state_.setModificationDate(on), showState(); });
  connect(alwaysMod_, &QCheckBox::toggled, this, [this](bool on) { state_.setAlwaysMod(on), showState(); });
  connect(alwaysCreation_, &QCheckBox::toggled, this, [this](bool on) { state_.setAlwaysCreation(on), showState(); });
  // Only the state is told here; the spin box already shows the new value.
  connect(offset_, &QSpinBox::valueChanged, this, [this](int v) { state_.setDateOffset(v); });
  // While the modification date follows, its picker takes the edited date: with 2004-02-24
  // 10:00:00 typed here, it shows the same. Its signal is blocked, so its own handler does not run
  // and answer back.
  connect(creation_, &QDateTimeEdit::dateTimeChanged, this, [this] {
    state_.setFileCreationDate(pickedDate(creation_));
    if (state_.alwaysCreation()) {
      const QSignalBlocker quiet(modification_);
      modification_->setDateTime(creation_->dateTime());
    }
  });
  // The mirror of the handler above, for the mode in which the creation date follows.
  connect(modification_, &QDateTimeEdit::dateTimeChanged, this, [this] {
    state_.setFileModDate(pickedDate(modification_));
    if (state_.alwaysMod()) {
      const QSignalBlocker quiet(creation_);
      creation_->setDateTime(modification_->dateTime());
    }
  });
}

void ODBrowserSetFileDateDialog::showState() {
  // Setting a check box sends toggled, which would change state_ and enter this method again
  // halfway through, with some widgets still showing the old state. The blockers last until the
  // method returns.
  const QSignalBlocker a(setCreation_), b(setModification_), c(alwaysMod_), d(alwaysCreation_), e(offset_);
  // The reasons quote the follow switch by its own label, so the text matches what is on screen.
  // The first is given for the creation date switch and the opposite follow mode, the second for
  // the modification date switch and the other one.
  const QString fromModification = tr("Uncheck %1 first").arg(alwaysMod_->text());
  const QString fromCreation = tr("Uncheck %1 first").arg(alwaysCreation_->text());
  setCreation_->setChecked(state_.creationDate());
  setModification_->setChecked(state_.modificationDate());
  alwaysMod_->setChecked(state_.alwaysMod());
  alwaysCreation_->setChecked(state_.alwaysCreation());
  validateWithReason(setCreation_, state_.enabledSetCreationDate(), fromModification);
  validateWithReason(setModification_, state_.enabledSetModificationDate(), fromCreation);
  validateWithReason(alwaysMod_, state_.enabledAlwaysMod(), fromCreation);
  validateWithReason(alwaysCreation_, state_.enabledAlwaysCreation(), fromModification);
  offset_->setValue(int(state_.dateOffset()));
  validateWithReason(offset_, state_.enabledDateOffset(), tr("Folders are set without a step: choose files for one"));
  validateWithReason(ok_, state_.enabledOK(), tr("Check a date to set first"));
}

void ODBrowserSetFileDateDialog::performOk() { state_.store(); }

std::optional<std::pair<Date, Date>> runBrowserSetFileDateDialog(const std::string& name, bool offsetEditable,
                                                                 std::optional<Date> creation,
                                                                 std::optional<Date> modification, QWidget* host) {
  ODBrowserSetFileDateDialog dialog(name, offsetEditable, creation, modification, host);
  // An accepted dialog still counts as cancelled when the state does not allow OK; nothing is
  // stored then.
  if (dialog.exec() != QDialog::Accepted || !dialog.state().enabledOK()) return std::nullopt;
  dialog.performOk();
  // Taken once, so that two missing dates would get exactly the same time.
  const Date now = currentDate();
  return std::pair<Date, Date>{dialog.state().fileCreationDate().value_or(now), dialog.state().fileModDate().value_or(now)};
}

}  // namespace od
