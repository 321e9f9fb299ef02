/*
 * Asks for the centre and width with which a DICOM image opens. ask fills a new dialog, runs it
 * modally and turns its end into 1 or 2. While it runs, an edit in either number field goes to
 * setWindowOpen, which stores the pair, hands it to the record and redraws the picture from that
 * record. The entered window therefore goes back to the caller only through the record, while the
 * two flags are copied out through pointers.
 */
#include "Controllers/Dialogs/SaveOptions/ODDICOMImportDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Backend/Formats/Scientific/DICOMReader.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

ODDICOMImportDialog::ODDICOMImportDialog() : ODWindowController(QStringLiteral("ODDICOMImportDialog")) {}

std::unique_ptr<ODDICOMImportDialog> ODDICOMImportDialog::DICOMImportDialog() {
  return std::make_unique<ODDICOMImportDialog>();
}

void ODDICOMImportDialog::setWindowFile(int centre, int width) {
  centreFile_ = centre;
  widthFile_ = width;
}

void ODDICOMImportDialog::setWindowOpen(double centre, double width) {
  // These limits are also the ranges of the two fields, so a value that comes from a field passes
  // unchanged.
  centre_ = std::clamp(centre, -10000.0, 10000.0);
  width_ = std::clamp(width, kDICOMMinimumWindowWidth, 10000.0);
  // An edit arrives with the fields' own values, so neither comparison sets anything and the
  // signal does not come round again.
  if (centreField_ && centreField_->value() != centre_) centreField_->setValue(centre_);
  if (widthField_ && widthField_->value() != width_) widthField_->setValue(width_);
  // The record has to take the new window first, since reloadPreviews draws from the record and
  // not from centre_ and width_.
  if (record_) setDICOMPreviewWindow(record_, centre_, width_);
  reloadPreviews();
}

void ODDICOMImportDialog::setUseDefault(bool on) {
  // Set before the box, whose toggled signal then only writes the same value again.
  useDefault_ = on;
  if (useDefaultBox_) useDefaultBox_->setChecked(on);
}

void ODDICOMImportDialog::setUseEntered(bool on) {
  useEntered_ = on;
  if (useEnteredBox_) useEnteredBox_->setChecked(on);
}

bool ODDICOMImportDialog::flagsShown() const { return mode_ != 5; }

bool ODDICOMImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("DICOM Window"));
  ODDialogLayout layout(window);
  picturePreviewView_ = new ODImagePreviewView(window);
  picturePreviewView_->setMinimumSize(260, 260);
  picturePreviewView_->setAccessibleName(localizedText("Picture"));
  layout.addRow(QString(), picturePreviewView_);
  fileWindow_ = new QLabel(window);
  layout.addRow(localizedText("Window of the file:"), fileWindow_);
  const auto number = [window](const QString& name, double low) {
    auto* field = new QDoubleSpinBox(window);
    field->setAccessibleName(name);
    field->setDecimals(1);
    field->setRange(low, 10000);
    // Typing 400 reports one change when the entry is finished, not 4, 40 and 400 with a redraw
    // for each.
    field->setKeyboardTracking(false);
    // The decimal sign is a point whatever the system's language.
    field->setLocale(QLocale::c());
    return field;
  };
  centreField_ = number(localizedText("Centre"), -10000);
  widthField_ = number(localizedText("Width"), kDICOMMinimumWindowWidth);
  layout.addRow(localizedText("Centre:"), centreField_);
  layout.addRow(localizedText("Width:"), widthField_);
  checkboxContainerView_ = new QWidget(window);
  auto* flags = new QVBoxLayout(checkboxContainerView_);
  flags->setContentsMargins(0, 0, 0, 0);
  useDefaultBox_ = new QCheckBox(localizedText("Use the File's Window for the Following Images"), checkboxContainerView_);
  useEnteredBox_ = new QCheckBox(localizedText("Use This Window for the Following Images"), checkboxContainerView_);
  flags->addWidget(useDefaultBox_);
  flags->addWidget(useEnteredBox_);
  layout.addRow(QString(), checkboxContainerView_);
  layout.addButtons(this);
  const auto changed = [this] {
    if (centreField_ && widthField_) setWindowOpen(centreField_->value(), widthField_->value());
  };
  QObject::connect(centreField_, &QDoubleSpinBox::valueChanged, this, changed);
  QObject::connect(widthField_, &QDoubleSpinBox::valueChanged, this, changed);
  QObject::connect(useDefaultBox_, &QCheckBox::toggled, this, [this](bool on) { useDefault_ = on; });
  QObject::connect(useEnteredBox_, &QCheckBox::toggled, this, [this](bool on) { useEntered_ = on; });
  return true;
}

void ODDICOMImportDialog::reloadPreviews() {
  if (!picturePreviewView_) return;
  CGImageRef image = nullptr;
  if (record_) {
    CGContextRef copy = copyDICOMPreviewContext(record_);
    if (copy) image = CGBitmapContextCreateImage(copy);
    CGContextRelease(copy);
  }
  picturePreviewView_->setImage(image);
  // This drops the reference made here, so the view must hold its own to keep the picture.
  CGImageRelease(image);
}

void ODDICOMImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (fileWindow_)
    fileWindow_->setText(localizedText("centre %1, width %2").arg(centreFile_).arg(widthFile_));
  if (centreField_) {
    // Both fields stay silent while they are filled. Otherwise setting centre 40 in fresh fields
    // would report the width field's 1 along with it and overwrite a width_ of 400.
    const QSignalBlocker a(centreField_), b(widthField_);
    centreField_->setValue(centre_);
    widthField_->setValue(std::max(width_, kDICOMMinimumWindowWidth));
  }
  if (useDefaultBox_) useDefaultBox_->setChecked(useDefault_);
  if (useEnteredBox_) useEnteredBox_->setChecked(useEntered_);
  if (checkboxContainerView_) checkboxContainerView_->setVisible(flagsShown());
  // Sized after the flags are shown or hidden, so that the window fits without them in mode 5.
  if (QDialog* w = window()) w->adjustSize();
  reloadPreviews();
}

int ODDICOMImportDialog::ask(int mode, int centreFile, int widthFile, double centreOpen, double widthOpen,
                             DICOMPreviewRecord* record, bool* useDefault, bool* useEntered) {
  const auto dialog = DICOMImportDialog();
  dialog->setMode(mode);
  dialog->setWindowFile(centreFile, widthFile);
  // Stored directly, so the record is not written before the first edit.
  dialog->centre_ = centreOpen;
  dialog->width_ = std::max(widthOpen, kDICOMMinimumWindowWidth);
  dialog->setDicomRecPtr(record);
  const bool ok = dialog->runModalForHostWindow(nullptr);
  // The flags of a new dialog start false, so what the caller's variables held before does not
  // count.
  if (useDefault) *useDefault = dialog->useDefault();
  if (useEntered) *useEntered = dialog->useEntered();
  if (ok) return 1;
  ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
  return 2;
}

}  // namespace od
