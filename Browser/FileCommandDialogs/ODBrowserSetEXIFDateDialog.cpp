/*
 * Six editors show one shared date_, and an edit in one of them changes that one component of it.
 * An edit runs from dateTimeChanged through setElement to showDate, which rewrites all six editors
 * with their signals blocked. runModalForHostWindow loads the preferences, runs the dialog and
 * writes them back after OK, in that order.
 */
#include "Browser/FileCommandDialogs/ODBrowserSetEXIFDateDialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"

namespace od {

namespace {

QString exifDateText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// Rounded rather than cut to whole milliseconds, as a double product can fall just short:
// 12344.9999 becomes 12345, not 12344.
QDateTime qDateTimeOf(Date d) {
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970(d) * 1000)));
}

}  // namespace

ODBrowserSetEXIFDateDialog::ODBrowserSetEXIFDateDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(exifDateText("Set EXIF Date"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const char* titles[6] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
  const char* formats[6] = {"yyyy", "MM", "dd", "HH", "mm", "ss"};
  for (int i = 0; i < 6; ++i) {
    auto* element = new QDateTimeEdit(this);
    element->setDisplayFormat(QString::fromLatin1(formats[i]));
    element->setAccessibleName(exifDateText(titles[i]));
    form->addRow(exifDateText(titles[i]) + ":", element);
    elements_[std::size_t(i)] = element;
    // The editor sends its whole date; the captured i tells setElement which component to take
    // from it.
    connect(element, &QDateTimeEdit::dateTimeChanged, this, [this, i](const QDateTime& given) {
      setElement(i, dateFromSecondsSince1970(double(given.toMSecsSinceEpoch()) / 1000.0));
    });
  }
  step_ = new QSpinBox(this);
  step_->setAccessibleName(exifDateText("Seconds between files"));
  step_->setRange(0, 10000000);
  form->addRow(exifDateText("Seconds between files") + ":", step_);
  fileDates_ = new QCheckBox(exifDateText("Set the file dates too"), this);
  form->addRow(fileDates_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The base class deletes the child widgets after this body, when date_ and the other members are
// already gone, so their connections are cut here first.
ODBrowserSetEXIFDateDialog::~ODBrowserSetEXIFDateDialog() { disconnectChildrenFrom(this); }

void ODBrowserSetEXIFDateDialog::setDate(Date date) {
  date_ = date;
  showDate();
}

// When dateWithElementOf gives no date, date_ stays as it was and showDate puts the old value back
// into the edited field.
void ODBrowserSetEXIFDateDialog::setElement(int element, Date given) {
  if (const std::optional<Date> made = dateWithElementOf(date_, element, given)) date_ = *made;
  showDate();
}

void ODBrowserSetEXIFDateDialog::showDate() {
  for (QDateTimeEdit* element : elements_) {
    // Without the blocker setDateTime would send dateTimeChanged and lead back into setElement in
    // the middle of the loop.
    const QSignalBlocker quiet(element);
    element->setDateTime(qDateTimeOf(date_));
  }
}

long ODBrowserSetEXIFDateDialog::incrementSeconds() const { return step_->value(); }
void ODBrowserSetEXIFDateDialog::setIncrementSeconds(long seconds) { step_->setValue(int(seconds)); }
bool ODBrowserSetEXIFDateDialog::fileDateToExif() const { return fileDates_->isChecked(); }
void ODBrowserSetEXIFDateDialog::setFileDateToExif(bool on) { fileDates_->setChecked(on); }

void ODBrowserSetEXIFDateDialog::prepareToShow(std::optional<Date> preset) {
  const ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  // The preset wins, then the stored date, then the current time; a stored 0 counts as no date.
  setDate(preset ? *preset
                 : dateFromSecondsSince1970(bridge && bridge->browserSetEXIFDate() ? double(bridge->browserSetEXIFDate())
                                                                                  : double(std::time(nullptr))));
  setIncrementSeconds(long(commands::preferenceInteger("browserEXIFIncrementSecs")));
  setFileDateToExif(commands::preferenceInteger("browserEXIFChangeSetsFileDate") != 0);
}

void ODBrowserSetEXIFDateDialog::performOk() {
  // Commits text still being typed, so that incrementSeconds below reads the number the user sees.
  step_->interpretText();
  // date_ is stored in whole seconds, rounded: a date at 12.6 s is stored as 13.
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setBrowserSetEXIFDate(std::time_t(std::llround(secondsSince1970(date_))));
  commands::storePreference("browserEXIFIncrementSecs", PropertyValue(std::int64_t(incrementSeconds())));
  commands::storePreference("browserEXIFChangeSetsFileDate", PropertyValue(fileDateToExif()));
}

bool ODBrowserSetEXIFDateDialog::runModalForHostWindow(std::optional<Date> preset) {
  prepareToShow(preset);
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

}  // namespace od
