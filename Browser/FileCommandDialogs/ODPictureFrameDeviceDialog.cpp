/*
 * Lets the user choose the pixel size and the crop or fit mode for picture frame exports, with a
 * live preview of one picture. The setters are the centre: stored settings and user edits both
 * pass through them, and each one updates its field, its control and the preview.
 * runModalForHostWindow gives the order of use: load the settings and the document, run the
 * dialog, then store on OK.
 */
#include "Browser/FileCommandDialogs/ODPictureFrameDeviceDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"
#include "Browser/FileCommands/ODExportDialogRules.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

namespace {

QString frameText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

std::unique_ptr<ODPictureFrameDeviceDialog> ODPictureFrameDeviceDialog::pictureFrameDeviceDialog(QWidget* host) {
  return std::make_unique<ODPictureFrameDeviceDialog>(host);
}

ODPictureFrameDeviceDialog::ODPictureFrameDeviceDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(frameText("Picture Frame"));
  auto* layout = new QVBoxLayout(this);
  preview_ = new ODImagePreviewView(this);
  preview_->setMinimumSize(400, 300);
  preview_->setShouldInterpolate(true);
  preview_->setAccessibleName(frameText("Preview"));
  layout->addWidget(preview_, 1);
  auto* form = new QFormLayout;
  widthStepper_ = new ODSideSpinBox(int(kPictureFrameMinSide), int(kPictureFrameMaxSide), this);
  widthStepper_->setAccessibleName(frameText("Width"));
  heightStepper_ = new ODSideSpinBox(int(kPictureFrameMinSide), int(kPictureFrameMaxSide), this);
  heightStepper_->setAccessibleName(frameText("Height"));
  form->addRow(frameText("Width (pixels)"), widthStepper_);
  form->addRow(frameText("Height (pixels)"), heightStepper_);
  layout->addLayout(form);
  fill_ = new QRadioButton(frameText("Fill the frame (crop)"), this);
  fit_ = new QRadioButton(frameText("Fit the whole picture"), this);
  auto* choices = new QHBoxLayout;
  choices->addWidget(fill_);
  choices->addWidget(fit_);
  layout->addLayout(choices);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Connected after the ranges are set, so building the controls does not alter width_ or height_,
  // which stay 0 until a setter runs.
  connect(widthStepper_, &QSpinBox::valueChanged, this, [this] { stepStepper(widthStepper_); });
  connect(heightStepper_, &QSpinBox::valueChanged, this, [this] { stepStepper(heightStepper_); });
  // A switch toggles both radio buttons; acting only on the one turned on gives one setScaling
  // call per click.
  connect(fill_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setScaling(0);
  });
  connect(fit_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setScaling(1);
  });
}

// The base class destructors delete the child widgets after this class's members are gone, so a
// signal sent by a child that late must not reach the lambdas above.
ODPictureFrameDeviceDialog::~ODPictureFrameDeviceDialog() { disconnectChildrenFrom(this); }

// Keeps the width as given and shows it clamped: 5000 stays in width_ while the field shows 2000.
// Without the blocker, the field's valueChanged would call back here and overwrite width_ with the
// clamped value.
void ODPictureFrameDeviceDialog::setWidth(long width) {
  width_ = width;
  const QSignalBlocker quiet(widthStepper_);
  widthStepper_->setValue(int(clampedPictureFrameSide(width)));
  preparePreviewImage();
}

void ODPictureFrameDeviceDialog::setHeight(long height) {
  height_ = height;
  const QSignalBlocker quiet(heightStepper_);
  heightStepper_->setValue(int(clampedPictureFrameSide(height)));
  preparePreviewImage();
}

void ODPictureFrameDeviceDialog::setScaling(long scaling) {
  scaling_ = scaling;
  {
    // Both need blocking, since checking one button of the exclusive pair also unchecks the other,
    // and either signal could call setScaling again. Any value other than 0 shows as "Fit".
    const QSignalBlocker quietFill(fill_), quietFit(fit_);
    fill_->setChecked(scaling == 0);
    fit_->setChecked(scaling != 0);
  }
  preparePreviewImage();
}

void ODPictureFrameDeviceDialog::stepStepper(ODSideSpinBox* sender) {
  if (sender == widthStepper_)
    setWidth(sender->value());
  else if (sender == heightStepper_)
    setHeight(sender->value());
}

void ODPictureFrameDeviceDialog::prepareToShow() {
  const ODPictureFrameSettings stored = preparedPictureFrameSettings();
  // The document has to be in place before the setters run, because each of them renders the
  // preview from it. An empty path drops the document of an earlier run.
  documentData_ = firstSelectedFilePath_.empty()
                      ? nullptr
                      : ODLoaderBridge::documentDataForPictureFrameWithFile(firstSelectedFilePath_);
  setWidth(stored.width);
  setHeight(stored.height);
  setScaling(stored.scaling);
}

// Also reached while the setup is half done: in a first prepareToShow, setWidth arrives here with
// height_ still 0 and returns, and setHeight is the first that can render.
void ODPictureFrameDeviceDialog::preparePreviewImage() {
  // Rendered at the frame's size itself, so the preview shows what the export writes.
  if (!documentData_ || !documentData_->docData() || width_ <= 0 || height_ <= 0) return;
  CGImageRef image = ODBrowserBridge::newImageForBrowserPictureFrame(
      documentData_->docData().get(), clampedPictureFrameSide(width_), clampedPictureFrameSide(height_),
      pictureFrameCrops(scaling_));
  // A failed rendering leaves the preview as it was.
  if (!image) return;
  preview_->setImage(image);
  // The image belongs to this function, so it is released once the preview has been given it.
  CGImageRelease(image);
}

void ODPictureFrameDeviceDialog::performOk() {
  // The fields may still hold a typed value that was not committed.
  widthStepper_->interpretText();
  heightStepper_->interpretText();
  // Interpreting the text sends a changed value through valueChanged and stepStepper into width_
  // and height_, so they are read only afterwards.
  storePictureFrameSettings({width_, height_, scaling_});
}

bool ODPictureFrameDeviceDialog::runModalForHostWindow() {
  prepareToShow();
  // Cancel leaves before performOk, so the edits are not stored.
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

}  // namespace od
