/*
 * Builds three modal dialogs over one shared form layout and moves their values between the
 * widgets and the preferences. The orientation and tag dialogs load their stored value in
 * prepareToShow, run, and call performOk after an accepted run. The EXIF data dialog takes its
 * starting values from the caller instead. A cancelled run returns false before anything is
 * stored, so the caller can use the result to decide whether to go on.
 */
#include "Browser/FileCommandDialogs/ODEXIFFileDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"

namespace od {

namespace {

QString exifText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The dialog's title, a form under it and OK and Cancel at the bottom.
QFormLayout* exifDialogForm(QDialog& dialog, const char* title) {
  dialog.setWindowTitle(exifText(title));
  dialog.setAccessibleName(exifText(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  // The form goes into the layout before the buttons, so rows that a constructor adds later still
  // appear above OK and Cancel.
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return form;
}

QLineEdit* addTextField(QDialog& dialog, QFormLayout* form, const char* label) {
  auto* field = new QLineEdit(&dialog);
  field->setAccessibleName(exifText(label));
  form->addRow(exifText(label), field);
  return field;
}

// The order is shared with the labels and with fields_: the index of a key is the index of its
// field, and index 3 is the date, which performOk treats differently. Reordering one of the three
// means reordering them all.
constexpr const char* kEXIFDataKeys[4] = {"ODEXIFMake", "ODEXIFModel", "ODEXIFSoftware", "ODEXIFFileDate"};

}  // namespace

// ---- Orientation ---------------------------------------------------------------------------

ODBrowserChangeOrientationValueDialog::ODBrowserChangeOrientationValueDialog(QWidget* host) : QDialog(host) {
  QFormLayout* form = exifDialogForm(*this, "Change Orientation");
  value_ = new QSpinBox(this);
  // The limits come from the clamping rule itself: 0 lies below the range and gives its lower end,
  // 1, while 9 lies above it and gives 8. The spin box and setOrientationValue therefore cannot
  // drift apart.
  value_->setRange(int(clampedOrientation(0)), int(clampedOrientation(9)));
  value_->setAccessibleName(exifText("Orientation value (1 to 8)"));
  form->addRow(exifText("Orientation value (1 to 8)"), value_);
}

long ODBrowserChangeOrientationValueDialog::orientationValue() const { return value_->value(); }

void ODBrowserChangeOrientationValueDialog::setOrientationValue(long value) {
  // The value is clamped as a long before it is narrowed to int, so a very large number cannot
  // wrap into a wrong but valid orientation.
  value_->setValue(int(clampedOrientation(value)));
}

void ODBrowserChangeOrientationValueDialog::prepareToShow() {
  // Going through the setter brings a stored number outside the range into it before the dialog
  // shows it.
  setOrientationValue(long(commands::preferenceInteger("browserNewOrientationVal")));
}

void ODBrowserChangeOrientationValueDialog::performOk() {
  // Text still being typed may not have reached the spin box's value yet. Interpreting it first
  // makes orientationValue return what the user sees in the field.
  value_->interpretText();
  commands::storePreference("browserNewOrientationVal", PropertyValue(std::int64_t(orientationValue())));
}

bool ODBrowserChangeOrientationValueDialog::runModalForHostWindow() {
  prepareToShow();
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

// ---- Edit or add EXIF data -----------------------------------------------------------------

ODBrowserEditAddEXIFDataDialog::ODBrowserEditAddEXIFDataDialog(QWidget* host) : QDialog(host) {
  QFormLayout* form = exifDialogForm(*this, "Edit or Add EXIF Data");
  const char* labels[4] = {"Maker", "Model", "Software", "Date"};
  for (std::size_t i = 0; i < 4; ++i) fields_[i] = addTextField(*this, form, labels[i]);
}

void ODBrowserEditAddEXIFDataDialog::setEXIFData(const std::vector<std::string>& values) {
  // Each field is set on every call, so nothing stays from an earlier run. With two values the
  // first two fields are filled and Software and Date are cleared; values after the fourth are
  // ignored.
  for (std::size_t i = 0; i < 4; ++i) fields_[i]->setText(i < values.size() ? QString::fromStdString(values[i]) : QString());
}

std::vector<std::string> ODBrowserEditAddEXIFDataDialog::exifData() const {
  std::vector<std::string> values;
  for (const QLineEdit* field : fields_) values.push_back(field->text().toStdString());
  return values;
}

void ODBrowserEditAddEXIFDataDialog::performOk() {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  // Without a defaults store there is nowhere to keep the values, and the fields are left as they
  // are.
  if (!defaults) return;
  for (std::size_t i = 0; i < 4; ++i) {
    // The date alone is removed when blank, and blanks by themselves count as no date. An empty
    // maker, model or software is stored as an empty string, and text that is stored keeps its
    // outer blanks.
    if (i == 3 && fields_[i]->text().trimmed().isEmpty())
      defaults->removeObjectForKey(kEXIFDataKeys[i]);
    else
      defaults->setObject(PropertyValue(fields_[i]->text().toStdString()), kEXIFDataKeys[i]);
  }
}

bool ODBrowserEditAddEXIFDataDialog::runModalForHostWindow(const std::vector<std::string>& values) {
  // The fields are filled from the caller's values on each run, so what performOk stored last time
  // does not come back here.
  setEXIFData(values);
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

// ---- Delete EXIF tags ------------------------------------------------------------------------

ODBrowserDeleteEXIFTagsDialog::ODBrowserDeleteEXIFTagsDialog(QWidget* host) : QDialog(host) {
  QFormLayout* form = exifDialogForm(*this, "Remove EXIF Tags");
  kept_ = addTextField(*this, form, "Keep these tags (hexadecimal numbers separated by blanks)");
  auto* add = new QPushButton(exifText("Add Date and Time Tags"), this);
  form->addRow(QString(), add);
  connect(add, &QPushButton::clicked, this, [this] { addDateAndTimeTags(); });
}

std::string ODBrowserDeleteEXIFTagsDialog::keptTags() const { return kept_->text().toStdString(); }

void ODBrowserDeleteEXIFTagsDialog::setKeptTags(const std::string& tags) { kept_->setText(QString::fromStdString(tags)); }

void ODBrowserDeleteEXIFTagsDialog::addDateAndTimeTags() {
  // Outer blanks are trimmed before the tags are appended, so a field holding nothing but blanks
  // is treated like an empty one. The result replaces the whole text and is not stored until OK.
  setKeptTags(tagsWithDateAndTime(kept_->text().trimmed().toStdString()));
}

void ODBrowserDeleteEXIFTagsDialog::prepareToShow() {
  setKeptTags(commands::preferenceString("browserDeleteEXIFExcludeListStr"));
}

void ODBrowserDeleteEXIFTagsDialog::performOk() {
  // The text is stored as typed; this dialog does not check that it holds hexadecimal numbers.
  commands::storePreference("browserDeleteEXIFExcludeListStr", PropertyValue(keptTags()));
}

bool ODBrowserDeleteEXIFTagsDialog::runModalForHostWindow() {
  prepareToShow();
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

}  // namespace od
