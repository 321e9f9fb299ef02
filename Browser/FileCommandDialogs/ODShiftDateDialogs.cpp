/*
 * Collects six signed offsets, from years to seconds, and some checkboxes for shifting file or
 * EXIF dates, and keeps them in the preferences. The base dialog owns the offset fields and the
 * modal sequence, while the two derived dialogs add their checkboxes and supply loadFlags and
 * storeFlags, which the base calls after handling the offsets. The dates themselves are not
 * changed here: the dialogs only store the answers and report whether OK was chosen.
 */
#include "Browser/FileCommandDialogs/ODShiftDateDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString shiftText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// The two kinds of dialog keep separate offsets. The index follows the order of the fields, so
// offsetKey(true, 2), the EXIF days, is "browserChangeEXIFDateElement2".
std::string offsetKey(bool exif, int index) {
  return std::string(exif ? "browserChangeEXIFDateElement" : "browserChangeFileDateElement") + std::to_string(index);
}

// Any number other than 0 counts as on.
bool storedFlag(const char* key) { return commands::preferenceInteger(key) != 0; }

}  // namespace

ODBrowserShiftDateDialog::ODBrowserShiftDateDialog(bool exif, const char* title, QWidget* host)
    : QDialog(host), exif_(exif) {
  setWindowTitle(shiftText(title));
  setAccessibleName(shiftText(title));
  auto* layout = new QVBoxLayout(this);
  form_ = new QFormLayout;
  layout->addLayout(form_);
  const char* names[6] = {"Years", "Months", "Days", "Hours", "Minutes", "Seconds"};
  // The field limit is taken from the same clamp that setOffset applies, for the same kind of
  // date, so fields and setter agree on the range.
  const int bound = int(clampedShiftOffset(100000, exif));
  for (int i = 0; i < 6; ++i) {
    auto* stepper = new ODSideSpinBox(-bound, bound, this);
    stepper->setAccessibleName(shiftText(names[i]));
    form_->addRow(shiftText(names[i]), stepper);
    // The position in the array is also the number in the preference key, so reordering the names
    // would give stored offsets a new meaning.
    steppers_[std::size_t(i)] = stepper;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ok_ = buttons->button(QDialogButtonBox::Ok);
}

// Done while the object is still whole: the children are deleted later by the base destructors,
// when their signals must no longer reach this dialog.
ODBrowserShiftDateDialog::~ODBrowserShiftDateDialog() { disconnectChildrenFrom(this); }

// Adds the checkbox as a row of its own below the offsets; derived constructors call this after
// the base has built the form.
QCheckBox* ODBrowserShiftDateDialog::addFlag(const char* title) {
  auto* box = new QCheckBox(shiftText(title), this);
  form_->addRow(box);
  return box;
}

// An index outside 0 to 5 reads as 0, and setOffset ignores it.
long ODBrowserShiftDateDialog::offset(int index) const {
  return index >= 0 && index < 6 ? steppers_[std::size_t(index)]->value() : 0;
}

void ODBrowserShiftDateDialog::setOffset(int index, long value) {
  // The value is clamped as a long before it is narrowed to int, so a huge stored number ends at
  // the limit and does not wrap around.
  if (index >= 0 && index < 6) steppers_[std::size_t(index)]->setValue(int(clampedShiftOffset(value, exif_)));
}

void ODBrowserShiftDateDialog::prepareToShow() {
  for (int i = 0; i < 6; ++i) setOffset(i, long(commands::preferenceInteger(offsetKey(exif_, i))));
  // The offsets are common to both dialogs; the checkboxes are loaded by the derived class.
  loadFlags();
}

void ODBrowserShiftDateDialog::performOk() {
  // A number typed but not yet committed would be missing from value(), so the fields are
  // interpreted before any offset is read.
  for (QSpinBox* stepper : steppers_) stepper->interpretText();
  for (int i = 0; i < 6; ++i) commands::storePreference(offsetKey(exif_, i), PropertyValue(std::int64_t(offset(i))));
  storeFlags();
}

bool ODBrowserShiftDateDialog::runModalForHostWindow() {
  prepareToShow();
  // On Cancel the preferences keep the values they had when the dialog opened.
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

ODBrowserShiftFileDateDialog::ODBrowserShiftFileDateDialog(QWidget* host)
    : ODBrowserShiftDateDialog(false, "Shift File Date", host) {
  creation_ = addFlag("Change the creation date");
  modification_ = addFlag("Change the modification date");
  connect(creation_, &QCheckBox::toggled, this, [this] { updateOK(); });
  connect(modification_, &QCheckBox::toggled, this, [this] { updateOK(); });
  // toggled reports changes only, so OK needs its first state set here, once both checkboxes
  // exist.
  updateOK();
}

bool ODBrowserShiftFileDateDialog::changeCreationDate() const { return creation_->isChecked(); }
void ODBrowserShiftFileDateDialog::setChangeCreationDate(bool on) { creation_->setChecked(on); }
bool ODBrowserShiftFileDateDialog::changeModDate() const { return modification_->isChecked(); }
void ODBrowserShiftFileDateDialog::setChangeModDate(bool on) { modification_->setChecked(on); }

// OK depends on the two checkboxes and not on the offsets; the text tells the user what is still
// needed.
void ODBrowserShiftFileDateDialog::updateOK() {
  validateWithReason(okButton(), okEnabled(), tr("Check a date to shift first"));
}

void ODBrowserShiftFileDateDialog::loadFlags() {
  setChangeCreationDate(storedFlag("browserChangeCreationDate"));
  setChangeModDate(storedFlag("browserChangeModDate"));
  // If the stored flags equal the present states, neither checkbox emits toggled, and this call
  // still brings OK up to date.
  updateOK();
}

void ODBrowserShiftFileDateDialog::storeFlags() {
  commands::storePreference("browserChangeCreationDate", PropertyValue(changeCreationDate()));
  commands::storePreference("browserChangeModDate", PropertyValue(changeModDate()));
}

ODBrowserShiftEXIFDateDialog::ODBrowserShiftEXIFDateDialog(QWidget* host)
    : ODBrowserShiftDateDialog(true, "Shift EXIF Date", host) {
  // A single optional extra, so it is not connected to the OK button: the EXIF shift can be
  // confirmed with or without it.
  fileDates_ = addFlag("Set the file dates too");
}

bool ODBrowserShiftEXIFDateDialog::fileDatetoEXIF() const { return fileDates_->isChecked(); }
void ODBrowserShiftEXIFDateDialog::setFileDatetoEXIF(bool on) { fileDates_->setChecked(on); }

void ODBrowserShiftEXIFDateDialog::loadFlags() { setFileDatetoEXIF(storedFlag("browserEXIFChangeSetsFileDate")); }

void ODBrowserShiftEXIFDateDialog::storeFlags() {
  commands::storePreference("browserEXIFChangeSetsFileDate", PropertyValue(fileDatetoEXIF()));
}

}  // namespace od
