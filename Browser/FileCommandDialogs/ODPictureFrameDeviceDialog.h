// The size of the pictures the browser exports for a digital picture frame: width and
// height within 200 to 2000 pixels and whether a picture fills the frame (cropped
// centred) or is fitted whole into it, with the first selected picture shown as it will
// come out. The values travel through the preferences; the dialog answers OK or Cancel.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QRadioButton;

namespace od {

class ODImageDocumentDataBridge;
class ODImagePreviewView;
class ODSideSpinBox;

class ODPictureFrameDeviceDialog : public QDialog {
  Q_OBJECT

 public:
  static std::unique_ptr<ODPictureFrameDeviceDialog> pictureFrameDeviceDialog(QWidget* host = nullptr);
  explicit ODPictureFrameDeviceDialog(QWidget* host = nullptr);
  ~ODPictureFrameDeviceDialog() override;

  /// The picture shown in the preview (empty: none).
  void setFirstSelectedFilePath(const std::string& path) { firstSelectedFilePath_ = path; }
  const std::string& firstSelectedFilePath() const { return firstSelectedFilePath_; }

  long width() const { return width_; }
  long height() const { return height_; }
  long scaling() const { return scaling_; }
  void setWidth(long width);
  void setHeight(long height);
  void setScaling(long scaling);
  /// The stepper (and its field) that changed hands its value to its side.
  void stepStepper(ODSideSpinBox* sender);

  /// Reads the stored size (a first 800 x 600 stored at once), opens the picture and
  /// shows it; then the stored values through the setters.
  void prepareToShow();
  /// Stores the size clamped to 200 to 2000 and the fill choice.
  void performOk();
  /// prepareToShow, the modal run, performOk on OK; true for OK.
  bool runModalForHostWindow();

  /// The preview's current picture (none without an opened picture), for tests.
  ODImagePreviewView* previewView() const { return preview_; }
  bool hasDocumentData() const { return documentData_ != nullptr; }

 private:
  void preparePreviewImage();

  std::string firstSelectedFilePath_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  long width_ = 0, height_ = 0, scaling_ = 0;
  ODImagePreviewView* preview_ = nullptr;
  ODSideSpinBox* widthStepper_ = nullptr;
  ODSideSpinBox* heightStepper_ = nullptr;
  QRadioButton* fill_ = nullptr;
  QRadioButton* fit_ = nullptr;
};

}  // namespace od
