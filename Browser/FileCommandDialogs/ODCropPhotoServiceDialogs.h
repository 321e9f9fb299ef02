// The browser's crop for a photo service: the settings dialog (ratio, shrink, quality,
// resolution, metadata, subfolders, destination), the preview that walks through the
// sources one at a time showing the proposed crop (moved or redrawn with the mouse,
// turned between landscape and portrait, another ratio chosen) and writes each cropped
// copy when it is applied, and the sheet in which a free ratio is entered.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/Files/OutputNames.h"
#include "Browser/FileCommands/ODExportDialogRules.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Views/Kit/ODCropImagePreviewView.h"

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace od {

class ODImageDocumentDataBridge;
class ODSideSpinBox;

/// Where the settings dialog keeps its chosen destination folder (the program's folder
/// store); without one the folder lives only as long as the dialog.
struct ODCropFolderStore {
  std::function<std::string()> folder;
  std::function<void(const std::string&)> setFolder;
};

class ODCropPhotoServiceDialog : public QDialog {
  Q_OBJECT

 public:
  static std::unique_ptr<ODCropPhotoServiceDialog> cropPhotoServiceDialog(ODCropFolderStore store, QWidget* host);
  ODCropPhotoServiceDialog(ODCropFolderStore store, QWidget* host = nullptr);
  ~ODCropPhotoServiceDialog() override;

  /// The stored settings into the dialog, and the fields' limits.
  void prepareToShow();
  /// The settings stored, the numbers brought into their limits; Cancel stores nothing.
  void performOk();
  bool runModalForHostWindow();

  // The numbers as the dialog holds them; each setter moves its stepper.
  long cropA() const { return cropA_; }
  void setCropA(long value);
  long cropB() const { return cropB_; }
  void setCropB(long value);
  long cropShrink() const { return cropShrink_; }
  void setCropShrink(long value);
  long cropPercent() const { return cropPercent_; }
  void setCropPercent(long value);
  double cropResolution() const { return cropResolution_; }
  void setCropResolution(double value);
  /// A stepper's value into its setting (the fields commit through their steppers).
  void stepStepper(QAbstractSpinBox* sender);

  /// 1: the chosen folder; 0: "Cropped Images" in the shown folder.
  long cropFolderKind() const { return cropFolderKind_; }
  /// Kind 0 also clears the folder.
  void setCropFolderKind(long kind);
  std::string cropFolder() const;
  void setCropFolder(const std::string& folder);
  bool cropIncludeSubfolders() const;

  /// The limits the fields take typed values in: ratio sides 1 to 4096, shrink 0 to 40,
  /// quality 60 to 100, resolution 0 to 10000 with one fraction digit.
  const ODNumberFormatter& cropABFormatter() const { return cropABFormatter_; }
  const ODNumberFormatter& cropShrinkFormatter() const { return cropShrinkFormatter_; }
  const ODNumberFormatter& cropPercentFormatter() const { return cropPercentFormatter_; }
  const ODNumberFormatter& cropResolutionFormatter() const { return cropResolutionFormatter_; }
  // The steppers beside the fields.
  ODSideSpinBox* cropAStepper() const { return cropAStepper_; }
  ODSideSpinBox* cropBStepper() const { return cropBStepper_; }
  ODSideSpinBox* cropShrinkStepper() const { return cropShrinkStepper_; }
  ODSideSpinBox* jpegQualityStepper() const { return jpegQualityStepper_; }
  QDoubleSpinBox* resolutionStepper() const { return resolutionStepper_; }

 private:
  void chooseFolder();
  void showFolder();

  ODCropFolderStore store_;
  long cropA_ = 1, cropB_ = 1, cropShrink_ = 0, cropPercent_ = 60, cropFolderKind_ = 0;
  double cropResolution_ = 0;
  std::string folder_;
  ODNumberFormatter cropABFormatter_, cropShrinkFormatter_, cropPercentFormatter_, cropResolutionFormatter_;
  ODSideSpinBox* cropAStepper_ = nullptr;
  ODSideSpinBox* cropBStepper_ = nullptr;
  ODSideSpinBox* cropShrinkStepper_ = nullptr;
  ODSideSpinBox* jpegQualityStepper_ = nullptr;
  QDoubleSpinBox* resolutionStepper_ = nullptr;
  QCheckBox* changeResolution_ = nullptr;
  QCheckBox* noMetadata_ = nullptr;
  QCheckBox* lossless_ = nullptr;
  QCheckBox* keepFormat_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QCheckBox* copyUnknown_ = nullptr;
  QRadioButton* shownFolder_ = nullptr;
  QRadioButton* otherFolder_ = nullptr;
  QLabel* folderLabel_ = nullptr;
};

class ODCropPhotoServiceChangeRatioDialog : public QDialog {
  Q_OBJECT

 public:
  static std::unique_ptr<ODCropPhotoServiceChangeRatioDialog> cropPhotoServiceChangeRatioDialog(QWidget* host);
  explicit ODCropPhotoServiceChangeRatioDialog(QWidget* host = nullptr);
  ~ODCropPhotoServiceChangeRatioDialog() override;

  long cropA() const { return cropA_; }
  long cropB() const { return cropB_; }
  void setCropA(long a);
  void setCropB(long b);
  void stepStepper(ODSideSpinBox* sender);
  /// The stored ratio into the fields.
  void prepareToShow();
  /// Both sides clamped to 1 to 4096 and stored.
  void performOk();

 private:
  long cropA_ = 1, cropB_ = 1;
  ODSideSpinBox* cropAStepper_ = nullptr;
  ODSideSpinBox* cropBStepper_ = nullptr;
};

class ODCropPhotoServicePreviewDialog : public QDialog, public ODCropImagePreviewViewDelegate {
  Q_OBJECT

 public:
  static std::unique_ptr<ODCropPhotoServicePreviewDialog> cropPhotoServicePreviewDialogWithSrcFiles(
      std::vector<std::string> srcFiles, std::vector<std::string> dstFiles, QWidget* host = nullptr);
  ODCropPhotoServicePreviewDialog(std::vector<std::string> srcFiles, std::vector<std::string> dstFiles,
                                  QWidget* host = nullptr);
  ~ODCropPhotoServicePreviewDialog() override;

  void prepareToShow();
  /// prepareToShow and the modal run; the files are written while it runs.
  void runModalForHostWindow();

  std::size_t numberOfImages() const { return sequence_.numberOfImages(); }
  std::size_t currentIndex() const { return sequence_.index(); }
  std::string infoString() const { return sequence_.infoString(); }
  bool enabledPreviousButton() const { return sequence_.enabledPreviousButton(); }
  bool enabledNextButton() const { return sequence_.enabledNextButton(); }
  bool isCropLandscape() const { return cropRect_.size.width >= cropRect_.size.height; }
  /// Every change turns the rectangle (the value given is not consulted).
  void setIsCropLandscape(bool landscape);

  long aspectRatio() const { return aspectRatio_; }
  void setAspectRatio(long tag);
  long cropA() const { return cropA_; }
  long cropB() const { return cropB_; }
  /// Stores the ratio (the larger side first when initial) in the dialog and the
  /// preferences, and fits the crop rectangle to it.
  void setCropA(long a, long b, bool isInitial);
  CGRect cropRect() const { return cropRect_; }

  void applyNext();
  void applyAll();
  void previousButton();
  void nextButton();
  void changeRatio();
  void ratioSheetDidEnd(int returnCode);
  ODCropPhotoServiceChangeRatioDialog* changeRatioDialog() const { return changeRatioDialog_.get(); }

  void cropPreviewViewDidChangeCropRect(ODCropImagePreviewView& view, CGRect cropRect) override;

  /// The sources that could not be opened and were copied unchanged.
  const std::vector<std::string>& copiedUncropped() const { return sequence_.copiedUncropped(); }
  /// The files left out of the run before it began (each named with its reason) and
  /// those copied uncropped before it, told in the one notice at the run's end.
  void setLeftOut(std::string notice, std::vector<std::string> copied) {
    leftOutNotice_ = std::move(notice);
    copiedBefore_ = std::move(copied);
  }
  /// The run's check of taken output names (shared with the copies made before it).
  void setOutputNames(std::shared_ptr<OutputNames> names) { names_ = std::move(names); }
  /// The run's one notice over the host window (not modal to the application): the files
  /// left out and those copied uncropped. Nothing is shown when both are empty.
  static void showRunNotice(QWidget* host, const std::string& leftOut, const std::vector<std::string>& copied);
  ODCropImagePreviewView* previewView() const { return preview_; }
  /// The pop-up's titles in order (a separator as an empty title), for tests.
  std::vector<std::string> ratioTitles() const;

 private:
  void loadCurrentSource();
  void applyCurrent();
  void updateControls();
  void endRun();

  std::vector<std::string> srcFiles_, dstFiles_;
  ODCropSequence sequence_;
  ODCropLandscapeSwitch landscape_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  std::unique_ptr<ODCropPhotoServiceChangeRatioDialog> changeRatioDialog_;
  CGRect cropRect_{};
  long aspectRatio_ = 1, cropA_ = 6, cropB_ = 4;
  std::string note_, leftOutNotice_;
  std::vector<std::string> copiedBefore_;
  std::shared_ptr<OutputNames> names_ = std::make_shared<OutputNames>();
  ODCropImagePreviewView* preview_ = nullptr;
  QComboBox* ratioPopUp_ = nullptr;
  QCheckBox* landscapeSwitch_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace od
