// The development settings asked before a camera raw file is developed: brightness,
// interpolation quality, half size, the white balance, four colours, camera RGB, a custom
// black level and the rescale to the EXIF size, over a half-size preview developed with
// them. Every setting is read from and written to the preferences at once (nothing is
// kept in the dialog), so OK and Cancel both leave the settings as last set; Cancel only
// stops the import.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace od {

class ODImagePreviewView;

class ODRAWImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODRAWImportDialog();
  static std::unique_ptr<ODRAWImportDialog> RAWImportDialog();

  /// The reader's raw header record, handed untouched to the preview developer.
  void setOpaqueRAWData(const void* record) { opaqueRAWData_ = record; }
  void setEXIFWidth(std::int64_t width);
  void setEXIFHeight(std::int64_t height);

  // The settings, straight from and to the preferences; a setter that changes a value
  // develops the preview again.
  ODRawDevelopSettings settings() const;
  double brightness() const { return settings().brightness; }
  void setBrightness(double value);
  void setQuality(std::int64_t value);
  void setUseRAWOnlyHalfResolution(bool on);
  void setUseRAWWhiteFromFile(bool on);
  void setUseRAWAutoWhite(bool on);
  void setUseRAWPhotoAs4Color(bool on);
  void setUseRAWPhotoUseCameraRGB(bool on);
  void setUseRAWRescaleToEXIF(bool on);
  void setUseCustomBlack(bool on);
  void setCustomBlack(std::int64_t value);
  bool dontShowPhotoRawDialog() const;
  /// Writes without developing.
  void setDontShowPhotoRawDialog(bool on);

  const std::string& fullWidthString() const { return fullWidthString_; }
  const std::string& fullHeightString() const { return fullHeightString_; }
  const std::string& EXIFWidthString() const { return exifWidthString_; }
  const std::string& EXIFHeightString() const { return exifHeightString_; }

  /// Develops the preview again, unless several settings are changing at once.
  void reloadPreview();
  /// Back to the plain development, developed once.
  void reset();
  /// How many previews were developed (for the tests of the batching).
  int previewDevelopments() const { return developments_; }

  void prepareToShow() override;

  /// The request of the dialog registry: 1 develop, 2 cancelled.
  static int ask(const void* record, std::int64_t exifWidth, std::int64_t exifHeight);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void changeSetting(const ODRawDevelopSettings& changed);
  void showSettings();

  const void* opaqueRAWData_ = nullptr;
  bool skipPreviewReload_ = false;
  int developments_ = 0;
  std::string fullWidthString_ = "-", fullHeightString_ = "-", exifWidthString_ = "-", exifHeightString_ = "-";
  QPointer<ODImagePreviewView> previewView_;
  QPointer<QDoubleSpinBox> brightnessField_;
  QPointer<QComboBox> qualityMenu_;
  QPointer<QCheckBox> halfSizeBox_, whiteFromFileBox_, autoWhiteBox_, fourColorBox_, cameraRGBBox_, rescaleBox_,
      customBlackBox_, dontShowBox_;
  QPointer<QSpinBox> customBlackField_;
  QPointer<QLabel> fullSizeLabel_, exifSizeLabel_;
};

}  // namespace od
