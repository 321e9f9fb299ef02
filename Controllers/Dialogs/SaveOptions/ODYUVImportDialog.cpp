/*
 * Keeps a width and a height that fit a given length of YUV data and shows them in two spin boxes.
 * The constructor settles the values before any window exists; buildWindow then creates the fields
 * and connects them. From there typing calls a setter, which holds the value to its limits and has
 * showValues write both back. ask runs this whole path for its caller.
 */
#include "Controllers/Dialogs/SaveOptions/ODYUVImportDialog.h"

#include <QDialog>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {

ODYUVImportDialog::ODYUVImportDialog(std::int64_t width, int kind, std::int64_t fileLength)
    : ODWindowController(QStringLiteral("ODYUVImportDialog")), kind_(kind), fileLength_(std::max<std::int64_t>(0, fileLength)) {
  // imageWidth_ is still 0 here and the width range starts at 1, so the setter does not return
  // early and the height is set too.
  setImageWidth(width);
}

std::unique_ptr<ODYUVImportDialog> ODYUVImportDialog::YUVImportDialogWithWidth(std::int64_t width, int kind,
                                                                               std::int64_t fileLength) {
  return std::make_unique<ODYUVImportDialog>(width, kind, fileLength);
}

void ODYUVImportDialog::setImageWidth(std::int64_t width) {
  const ODIntegerRange range = yuvWidthRange(fileLength_, kind_);
  width = std::clamp(width, range.minimum, range.maximum);
  // Keeps a typed height: with 1000000 bytes, kind 1 and width 500, a height of 600 stays instead
  // of going back to 1000.
  if (width == imageWidth_) return;
  imageWidth_ = width;
  imageHeight_ = yuvHeightForWidth(fileLength_, width, kind_);
  showValues();
}

void ODYUVImportDialog::setImageHeight(std::int64_t height) {
  imageHeight_ = std::clamp<std::int64_t>(height, 0, yuvHeightForWidth(fileLength_, imageWidth_, kind_));
  showValues();
}

void ODYUVImportDialog::showValues() {
  if (!widthField_) return;
  // Without the blockers the changes below would call the setters again in the middle of the
  // update.
  const QSignalBlocker quietWidth(widthField_), quietHeight(heightField_);
  // The maximum goes first, because setValue cuts a value to the current limit and a new QSpinBox
  // stops at 99.
  heightField_->setMaximum(int(yuvHeightForWidth(fileLength_, imageWidth_, kind_)));
  widthField_->setValue(int(imageWidth_));
  heightField_->setValue(int(imageHeight_));
}

bool ODYUVImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("YUV Import"));
  ODDialogLayout layout(window);
  const ODIntegerRange range = yuvWidthRange(fileLength_, kind_);
  widthField_ = new QSpinBox(window);
  widthField_->setAccessibleName(localizedText("Width"));
  widthField_->setRange(int(range.minimum), int(range.maximum));
  layout.addRow(localizedText("Width:"), widthField_);
  heightField_ = new QSpinBox(window);
  heightField_->setAccessibleName(localizedText("Height"));
  heightField_->setMinimum(0);
  layout.addRow(localizedText("Height:"), heightField_);
  layout.addButtons(this);
  // Connected after setRange, which moves the new field from 0 to 1: that signal would replace the
  // proposed width with 1.
  QObject::connect(widthField_, &QSpinBox::valueChanged, this, [this](int w) { setImageWidth(w); });
  QObject::connect(heightField_, &QSpinBox::valueChanged, this, [this](int h) { setImageHeight(h); });
  showValues();
  return true;
}

std::int64_t ODYUVImportDialog::ask(std::int64_t width, int kind, std::int64_t fileLength, std::int64_t* imageWidth,
                                    std::int64_t* imageHeight) {
  const auto dialog = YUVImportDialogWithWidth(width, kind, fileLength);
  const bool ok = dialog->runModalForHostWindow(nullptr);
  if (imageWidth) *imageWidth = dialog->imageWidth();
  if (imageHeight) *imageHeight = dialog->imageHeight();
  if (ok) return 1;
  ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
  return 2;
}

}  // namespace od
