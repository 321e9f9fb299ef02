#include "Controllers/Dialogs/SaveOptions/ODRAWImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

ODUserDefaultsStore* rawImportStore() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

bool rawFlag(const ODUserDefaultsStore* d, const char* key, bool fallback) {
  return d && !d->objectForKey(key).isNull() ? d->boolForKey(key) : fallback;
}

// The preference keys of the boolean development settings.
constexpr const char* kRawHalfSizeKey = "ODImportPhotoRawHalfResolution";
constexpr const char* kRawWhiteFromFileKey = "ODImportPhotoRawWhiteFromFile";
constexpr const char* kRawAutoWhiteKey = "ODImportPhotoRawAutoWhite";
constexpr const char* kRawFourColorKey = "ODImportPhotoRawAs4Color";
constexpr const char* kRawCameraRGBKey = "ODImportPhotoRawCameraRGB";
constexpr const char* kRawRescaleKey = "ODImportPhotoRawRescaleToEXIF";

}  // namespace

ODRAWImportDialog::ODRAWImportDialog() : ODWindowController(QStringLiteral("ODRAWImportDialog")) {}

std::unique_ptr<ODRAWImportDialog> ODRAWImportDialog::RAWImportDialog() { return std::make_unique<ODRAWImportDialog>(); }

ODRawDevelopSettings ODRAWImportDialog::settings() const {
  const ODUserDefaultsStore* d = rawImportStore();
  ODRawDevelopSettings s;
  if (d && !d->objectForKey("ODImportPhotoRawBrightness").isNull())
    s.brightness = d->doubleForKey("ODImportPhotoRawBrightness");
  if (d && !d->objectForKey("ODImportPhotoRawAutoQuality").isNull())
    s.quality = d->integerForKey("ODImportPhotoRawAutoQuality");
  s.halfSize = rawFlag(d, kRawHalfSizeKey, false);
  s.whiteFromFile = rawFlag(d, kRawWhiteFromFileKey, false);
  s.autoWhite = rawFlag(d, kRawAutoWhiteKey, false);
  s.fourColor = rawFlag(d, kRawFourColorKey, false);
  s.cameraRGB = rawFlag(d, kRawCameraRGBKey, false);
  s.rescaleToEXIF = rawFlag(d, kRawRescaleKey, false);
  if (ODUserDefaultsBridge* record = ODUserDefaults::sharedUserDefaults()) {
    s.useCustomBlack = record->integerForKey("useRAWCustomBlack") == 1;
    s.customBlack = record->integerForKey("RAWCustomBlackValue");
  }
  return s;
}

void ODRAWImportDialog::changeSetting(const ODRawDevelopSettings& wanted) {
  const ODRawDevelopSettings changed = heldRawDevelopSettings(wanted);
  const ODRawDevelopSettings now = settings();
  if (changed == now) return;
  if (ODUserDefaultsStore* d = rawImportStore()) {
    if (changed.brightness != now.brightness) d->setDouble(changed.brightness, "ODImportPhotoRawBrightness");
    if (changed.quality != now.quality) d->setInteger(changed.quality, "ODImportPhotoRawAutoQuality");
    const std::pair<bool ODRawDevelopSettings::*, const char*> flags[] = {
        {&ODRawDevelopSettings::halfSize, kRawHalfSizeKey},   {&ODRawDevelopSettings::whiteFromFile, kRawWhiteFromFileKey},
        {&ODRawDevelopSettings::autoWhite, kRawAutoWhiteKey}, {&ODRawDevelopSettings::fourColor, kRawFourColorKey},
        {&ODRawDevelopSettings::cameraRGB, kRawCameraRGBKey}, {&ODRawDevelopSettings::rescaleToEXIF, kRawRescaleKey}};
    for (const auto& [member, key] : flags)
      if (changed.*member != now.*member) d->setBool(changed.*member, key);
  }
  if (ODUserDefaultsBridge* record = ODUserDefaults::sharedUserDefaults()) {
    if (changed.useCustomBlack != now.useCustomBlack)
      record->setValueForKey(PropertyValue(long(changed.useCustomBlack ? 1 : 0)), "useRAWCustomBlack");
    if (changed.customBlack != now.customBlack)
      record->setValueForKey(PropertyValue(long(changed.customBlack)), "RAWCustomBlackValue");
  }
  showSettings();
  reloadPreview();
}

void ODRAWImportDialog::setBrightness(double value) {
  ODRawDevelopSettings s = settings();
  s.brightness = value;
  changeSetting(s);
}
void ODRAWImportDialog::setQuality(std::int64_t value) {
  ODRawDevelopSettings s = settings();
  s.quality = value;
  changeSetting(s);
}

#define OD_RAW_FLAG_SETTER(name, member) \
  void ODRAWImportDialog::name(bool on) { \
    ODRawDevelopSettings s = settings();  \
    s.member = on;                        \
    changeSetting(s);                     \
  }
OD_RAW_FLAG_SETTER(setUseRAWOnlyHalfResolution, halfSize)
OD_RAW_FLAG_SETTER(setUseRAWWhiteFromFile, whiteFromFile)
OD_RAW_FLAG_SETTER(setUseRAWAutoWhite, autoWhite)
OD_RAW_FLAG_SETTER(setUseRAWPhotoAs4Color, fourColor)
OD_RAW_FLAG_SETTER(setUseRAWPhotoUseCameraRGB, cameraRGB)
OD_RAW_FLAG_SETTER(setUseRAWRescaleToEXIF, rescaleToEXIF)
OD_RAW_FLAG_SETTER(setUseCustomBlack, useCustomBlack)
#undef OD_RAW_FLAG_SETTER

void ODRAWImportDialog::setCustomBlack(std::int64_t value) {
  ODRawDevelopSettings s = settings();
  s.customBlack = value;
  changeSetting(s);
}

bool ODRAWImportDialog::dontShowPhotoRawDialog() const {
  return !rawFlag(rawImportStore(), "ODImportPhotoRawShowDialog", true);
}

void ODRAWImportDialog::setDontShowPhotoRawDialog(bool on) {
  if (on == dontShowPhotoRawDialog()) return;
  if (ODUserDefaultsStore* d = rawImportStore()) d->setBool(!on, "ODImportPhotoRawShowDialog");
  if (dontShowBox_) {
    const QSignalBlocker block(dontShowBox_);
    dontShowBox_->setChecked(on);
  }
}

void ODRAWImportDialog::setEXIFWidth(std::int64_t width) {
  exifWidthString_ = rawImportSizeText(width);
  showSettings();
}

void ODRAWImportDialog::setEXIFHeight(std::int64_t height) {
  exifHeightString_ = rawImportSizeText(height);
  showSettings();
}

bool ODRAWImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("Camera Raw Import"));
  ODDialogLayout layout(window);
  previewView_ = new ODImagePreviewView(window);
  previewView_->setMinimumSize(300, 220);
  previewView_->setAccessibleName(localizedText("Preview"));
  layout.addRow(QString(), previewView_);
  fullSizeLabel_ = new QLabel(window);
  // Read out by its text (the size), next to the row's own "Full size:" label.
  layout.addRow(localizedText("Full size:"), fullSizeLabel_);
  exifSizeLabel_ = new QLabel(window);
  exifSizeLabel_->setAccessibleName(localizedText("EXIF size"));
  layout.addRow(localizedText("EXIF size:"), exifSizeLabel_);

  brightnessField_ = new QDoubleSpinBox(window);
  brightnessField_->setAccessibleName(localizedText("Brightness"));
  brightnessField_->setRange(0, 255);
  brightnessField_->setDecimals(2);
  brightnessField_->setSingleStep(0.1);
  brightnessField_->setKeyboardTracking(false);
  layout.addRow(localizedText("Brightness:"), brightnessField_);
  qualityMenu_ = new QComboBox(window);
  qualityMenu_->setAccessibleName(localizedText("Interpolation"));
  for (const char* name : {"Bilinear (Fast)", "VNG", "PPG", "AHD (Best)"}) qualityMenu_->addItem(localizedText(name));
  layout.addRow(localizedText("Interpolation:"), qualityMenu_);
  halfSizeBox_ = layout.addCheckBox(localizedText("Half Size"));
  whiteFromFileBox_ = layout.addCheckBox(localizedText("Camera White Balance"));
  autoWhiteBox_ = layout.addCheckBox(localizedText("Automatic White Balance"));
  fourColorBox_ = layout.addCheckBox(localizedText("Interpolate as Four Colours"));
  cameraRGBBox_ = layout.addCheckBox(localizedText("Camera RGB (No Profile)"));
  rescaleBox_ = layout.addCheckBox(localizedText("Rescale to EXIF Size"));
  customBlackBox_ = layout.addCheckBox(localizedText("Custom Black Level"));
  customBlackField_ = new QSpinBox(window);
  customBlackField_->setAccessibleName(localizedText("Black level"));
  customBlackField_->setRange(0, 255);
  customBlackField_->setKeyboardTracking(false);
  layout.addRow(localizedText("Black level:"), customBlackField_);
  auto* resetButton = new QPushButton(localizedText("Reset"), window);
  resetButton->setAccessibleName(localizedText("Reset"));
  layout.addRow(QString(), resetButton);
  dontShowBox_ = layout.addCheckBox(localizedText("Don't Show This Dialog Again"));
  layout.addButtons(this);

  QObject::connect(brightnessField_, &QDoubleSpinBox::valueChanged, this, [this](double v) { setBrightness(v); });
  QObject::connect(qualityMenu_, &QComboBox::currentIndexChanged, this, [this](int i) { setQuality(i); });
  QObject::connect(customBlackField_, &QSpinBox::valueChanged, this, [this](int v) { setCustomBlack(v); });
  const std::pair<QCheckBox*, void (ODRAWImportDialog::*)(bool)> boxes[] = {
      {halfSizeBox_, &ODRAWImportDialog::setUseRAWOnlyHalfResolution},
      {whiteFromFileBox_, &ODRAWImportDialog::setUseRAWWhiteFromFile},
      {autoWhiteBox_, &ODRAWImportDialog::setUseRAWAutoWhite},
      {fourColorBox_, &ODRAWImportDialog::setUseRAWPhotoAs4Color},
      {cameraRGBBox_, &ODRAWImportDialog::setUseRAWPhotoUseCameraRGB},
      {rescaleBox_, &ODRAWImportDialog::setUseRAWRescaleToEXIF},
      {customBlackBox_, &ODRAWImportDialog::setUseCustomBlack},
      {dontShowBox_, &ODRAWImportDialog::setDontShowPhotoRawDialog}};
  for (const auto& entry : boxes) {
    const auto setter = entry.second;
    QObject::connect(entry.first, &QCheckBox::toggled, this, [this, setter](bool on) { (this->*setter)(on); });
  }
  QObject::connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
  return true;
}

void ODRAWImportDialog::showSettings() {
  if (fullSizeLabel_) fullSizeLabel_->setText(QString::fromStdString(fullWidthString_ + " × " + fullHeightString_));
  if (exifSizeLabel_) exifSizeLabel_->setText(QString::fromStdString(exifWidthString_ + " × " + exifHeightString_));
  if (!brightnessField_) return;
  const ODRawDevelopSettings s = settings();
  const QSignalBlocker a(brightnessField_), b(qualityMenu_), c(customBlackField_), d(halfSizeBox_),
      e(whiteFromFileBox_), f(autoWhiteBox_), g(fourColorBox_), h(cameraRGBBox_), i(rescaleBox_), j(customBlackBox_),
      k(dontShowBox_);
  brightnessField_->setValue(s.brightness);
  qualityMenu_->setCurrentIndex(int(std::clamp<std::int64_t>(s.quality, 0, 3)));
  customBlackField_->setValue(int(std::clamp<std::int64_t>(s.customBlack, 0, 255)));
  validateWithReason(customBlackField_, s.useCustomBlack, QObject::tr("Turn on the custom black level first"));
  halfSizeBox_->setChecked(s.halfSize);
  whiteFromFileBox_->setChecked(s.whiteFromFile);
  autoWhiteBox_->setChecked(s.autoWhite);
  fourColorBox_->setChecked(s.fourColor);
  cameraRGBBox_->setChecked(s.cameraRGB);
  rescaleBox_->setChecked(s.rescaleToEXIF);
  customBlackBox_->setChecked(s.useCustomBlack);
  dontShowBox_->setChecked(dontShowPhotoRawDialog());
}

void ODRAWImportDialog::reloadPreview() {
  if (skipPreviewReload_) return;
  ++developments_;
  SInt64 width = 0, height = 0;
  CGImageRef image = opaqueRAWData_ ? ODEffectsBridge::copyRAWPreviewForOpaqueRAWData(opaqueRAWData_, &width, &height)
                                    : nullptr;
  if (previewView_) previewView_->setImage(image);
  fullWidthString_ = image ? std::to_string(width) : std::string("-");
  fullHeightString_ = image ? std::to_string(height) : std::string("-");
  CGImageRelease(image);
  showSettings();
}

void ODRAWImportDialog::reset() {
  skipPreviewReload_ = true;
  changeSetting(ODRawDevelopSettings::plain());
  skipPreviewReload_ = false;
  reloadPreview();
}

void ODRAWImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  reloadPreview();
}

int ODRAWImportDialog::ask(const void* record, std::int64_t exifWidth, std::int64_t exifHeight) {
  const auto dialog = RAWImportDialog();
  dialog->setOpaqueRAWData(record);
  dialog->setEXIFWidth(exifWidth);
  dialog->setEXIFHeight(exifHeight);
  if (dialog->runModalForHostWindow(nullptr)) return 1;
  ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
  return 2;
}

}  // namespace od
