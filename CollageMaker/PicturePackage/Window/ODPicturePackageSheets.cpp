/*
 * Builds the two sheets on ODWindowController, which holds the dialog that buildWindow fills. The
 * values live in members and not in the fields, so the setters work before the window exists and
 * the widgets are filled from the members once it does. After that the widgets write back through
 * their signals: the advanced settings keep resolution, unit and colour mode together in
 * settings_, and the preset sheet checks its name again after each change of the name or of the
 * list of used names.
 */
#include "CollageMaker/PicturePackage/Window/ODPicturePackageSheets.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {
QString sheetText(const char* key) { return QString::fromStdString(getLocalizedString(key)); }
}  // namespace

// ---- Advanced settings ---------------------------------------------------------------

std::unique_ptr<ODPicturePackageAdvancedSettingsDialog> ODPicturePackageAdvancedSettingsDialog::advancedSettingsDialog() {
  return std::make_unique<ODPicturePackageAdvancedSettingsDialog>();
}

ODPicturePackageAdvancedSettingsDialog::ODPicturePackageAdvancedSettingsDialog()
    : ODWindowController(QStringLiteral("ODPicturePackageAdvancedSettingsDialog")) {}

void ODPicturePackageAdvancedSettingsDialog::setResolution(double pixelsPerInch) {
  settings_.resolution = pixelsPerInch;
  showValues();
}

void ODPicturePackageAdvancedSettingsDialog::setColorMode(std::int64_t mode) {
  settings_.colorMode = mode;
  showValues();
}

void ODPicturePackageAdvancedSettingsDialog::setResolutionUnitKind(std::uint32_t unit) {
  settings_.resolutionUnitKind = unit;
  showValues();
}

// The fields are filled last, by showValues, so that values set before the window was built appear
// in it.
bool ODPicturePackageAdvancedSettingsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(sheetText("Advanced Settings"));
  ODDialogLayout layout(window);
  resolutionField_ = new QDoubleSpinBox(window);
  resolutionField_->setAccessibleName(sheetText("Resolution"));
  resolutionField_->setDecimals(2);
  resolutionField_->setRange(kPackageResolutionMinimum, kPackageResolutionMaximum);
  // Without tracking, valueChanged comes when an entry is finished and not at each digit, so a
  // half-typed number never reaches settings_. This is why performOk has to call interpretText.
  resolutionField_->setKeyboardTracking(false);
  layout.addRow(sheetText("Resolution:"), resolutionField_);
  unitPopup_ = new QComboBox(window);
  unitPopup_->setAccessibleName(sheetText("Resolution Unit"));
  // The unit code travels as the entry's data, so the order of the menu carries no meaning.
  for (std::uint32_t unit : packageLengthUnits())
    unitPopup_->addItem(sheetText("pixels/") + QString::fromStdString(getMeasurementUnitName(SInt32(unit)).value_or("")), unit);
  layout.addRow(sheetText("Unit:"), unitPopup_);
  colorModePopup_ = new QComboBox(window);
  colorModePopup_->setAccessibleName(sheetText("Colors"));
  for (int mode = 1; mode <= 6; ++mode) {
    // Mode n stands for 2 to the power n - 1 bits: mode 1 is 1 bit, mode 4 is 8 bits, mode 6 is 32
    // bits.
    const std::int64_t bits = std::int64_t(1) << (mode - 1);
    colorModePopup_->addItem(bits == 1 ? sheetText("1 bit") : QStringLiteral("%1 %2").arg(bits).arg(sheetText("bits")), mode);
  }
  layout.addRow(sheetText("Colors:"), colorModePopup_);
  layout.addButtons(this);
  QObject::connect(resolutionField_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    settings_.setResolutionWithKind(v);
  });
  QObject::connect(unitPopup_, &QComboBox::activated, this, [this](int index) {
    // Choosing a unit leaves settings_.resolution alone; showValues then rewrites the field with
    // the number resolutionWithKind gives for the new unit. The activated signal comes from the
    // user's choice and not from setCurrentIndex, so showValues cannot set this off again.
    settings_.resolutionUnitKind = unitPopup_->itemData(index).toUInt();
    showValues();
  });
  QObject::connect(colorModePopup_, &QComboBox::activated, this, [this](int index) {
    settings_.colorMode = colorModePopup_->itemData(index).toLongLong();
  });
  showValues();
  return true;
}

void ODPicturePackageAdvancedSettingsDialog::showValues() {
  if (!resolutionField_) return;
  // The field rounds to two decimals. Unblocked, setValue would send that rounded number back
  // through valueChanged into settings_.
  const QSignalBlocker blockField(resolutionField_);
  resolutionField_->setValue(settings_.resolutionWithKind());
  // A value with no entry gives index -1, which shows the menu with nothing selected.
  unitPopup_->setCurrentIndex(unitPopup_->findData(settings_.resolutionUnitKind));
  colorModePopup_->setCurrentIndex(colorModePopup_->findData(qlonglong(settings_.colorMode)));
}

void ODPicturePackageAdvancedSettingsDialog::performOk() {
  // A value still being typed counts (its change arrives through valueChanged); an
  // untouched field leaves the resolution exact, not as rounded for showing.
  if (resolutionField_) resolutionField_->interpretText();
  ODWindowController::performOk();
}

// ---- Save as preset ------------------------------------------------------------------

std::unique_ptr<ODPicturePackageSavePresetDialog> ODPicturePackageSavePresetDialog::savePresetDialog() {
  return std::make_unique<ODPicturePackageSavePresetDialog>();
}

ODPicturePackageSavePresetDialog::ODPicturePackageSavePresetDialog()
    : ODWindowController(QStringLiteral("ODPicturePackageSavePresetDialog")) {}

void ODPicturePackageSavePresetDialog::setName(std::string name) {
  name_ = std::move(name);
  // The comparison ends the loop between field and member: setText raises textChanged, which calls
  // this method again, and by then both texts are equal. It also spares the field a rewrite while
  // the user types, which would move the cursor to the end.
  if (nameField_ && nameField_->text().toStdString() != name_) nameField_->setText(QString::fromStdString(name_));
  updateOk();
}

void ODPicturePackageSavePresetDialog::setNameList(std::vector<std::string> names) {
  nameList_ = std::move(names);
  updateOk();
}

bool ODPicturePackageSavePresetDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(sheetText("Save as Preset"));
  ODDialogLayout layout(window);
  nameField_ = new QLineEdit(window);
  nameField_->setAccessibleName(sheetText("Preset Name"));
  nameField_->setMinimumWidth(240);
  // Filled before textChanged is connected, so the first text does not come back through setName.
  nameField_->setText(QString::fromStdString(name_));
  layout.addRow(sheetText("Preset Name:"), nameField_);
  QDialogButtonBox* buttons = layout.addButtons(this);
  // The OK button is found by its role and not by its text, which depends on the language.
  for (QAbstractButton* button : buttons->buttons())
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(button);
  QObject::connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& t) { setName(t.toStdString()); });
  updateOk();
  return true;
}

// Runs after each change of name_ or nameList_, also before the window is built, when ok_ is still
// null. An empty name gets its own reason; the other text is meant for a name already in the list.
void ODPicturePackageSavePresetDialog::updateOk() {
  validateWithReason(
      ok_, isNameValid(),
      name_.empty() ? sheetText("Type a name first") : sheetText("A preset has this name: type another"));
}

}  // namespace od
