// The area and reduction level of a wavelet image too large to read whole (ECW, MrSID):
// a preview of the whole picture with the area as a rectangle drawn, moved and resized
// with the mouse, four fields for the area (each admitting only values that keep the
// area at least one pixel wide and high, inside the picture), the level, and the memory
// the read will need. ECW files get no preview.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/CarbonCore/Files.h"
#include "Views/Kit/ODCropImagePreviewView.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace od {

inline constexpr OSType kODECWFileType = FOUR_CHAR_CODE(".ECW");
inline constexpr OSType kODMrSIDFileType = FOUR_CHAR_CODE("msid");

class ODECWImportDialog : public ODWindowController, public ODCropImagePreviewViewDelegate {
  Q_OBJECT

 public:
  ODECWImportDialog(const FSRef* file, OSType fileFormat);
  ~ODECWImportDialog() override;
  static std::unique_ptr<ODECWImportDialog> ECWImportDialogWithFile(const FSRef* file, OSType fileFormat);

  void setImageWidth(std::int64_t width);
  void setImageHeight(std::int64_t height);
  void setIsGrayscale(bool grayscale) { isGrayscale_ = grayscale; }
  std::int64_t imageWidth() const { return imageWidth_; }
  std::int64_t imageHeight() const { return imageHeight_; }

  /// The area in full-size pixels, rows from the top; right and bottom exclusive. Each
  /// setter holds its value to its field's range (the other three edges fixed).
  std::int64_t left() const { return left_; }
  std::int64_t right() const { return right_; }
  std::int64_t top() const { return top_; }
  std::int64_t bottom() const { return bottom_; }
  void setLeft(std::int64_t value);
  void setRight(std::int64_t value);
  void setTop(std::int64_t value);
  void setBottom(std::int64_t value);
  /// The reduction level d: the picture is read at 1 / 2^d of its size.
  int downsample() const { return downsample_; }
  void setDownsample(int level);
  const std::string& memoryUsage() const { return memoryUsage_; }

  /// What each area field admits now.
  ODIntegerRange leftFormatter() const { return ranges().left; }
  ODIntegerRange rightFormatter() const { return ranges().right; }
  ODIntegerRange topFormatter() const { return ranges().top; }
  ODIntegerRange bottomFormatter() const { return ranges().bottom; }

  /// The whole picture.
  void full();
  void cropPreviewViewDidChangeCropRect(ODCropImagePreviewView& view, CGRect cropRect) override;
  void setupPreviewCropRect();
  void recalculateMemory();
  ODCropImagePreviewView* previewView() const { return previewView_; }

  void prepareToShow() override;

  /// The request of the wavelet readers: the level comes in and goes out counted from 1
  /// (1 full size), the area goes out on OK. 1 OK, 2 cancelled (posting
  /// "ODImportDialogWasCanceledNotification").
  static std::int64_t ask(const FSRef* file, OSType fileType, std::int64_t width, std::int64_t height,
                          bool isGrayscale, std::int64_t* downsample, std::int64_t* left, std::int64_t* right,
                          std::int64_t* top, std::int64_t* bottom);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  ODWaveletAreaRanges ranges() const;
  /// Sets the four edges at once (a rectangle from the preview), each held inside.
  void setArea(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom);
  void areaChanged();
  void showValues();

  FSRef fileRef_{};
  OSType fileFormat_;
  std::int64_t imageWidth_ = 1, imageHeight_ = 1;
  bool isGrayscale_ = false;
  std::int64_t left_ = 0, right_ = 1, top_ = 0, bottom_ = 1;
  int downsample_ = 0;
  std::string memoryUsage_;
  bool showing_ = false;
  QPointer<ODCropImagePreviewView> previewView_;
  QPointer<QSpinBox> leftField_, rightField_, topField_, bottomField_;
  QPointer<QComboBox> levelPopUp_;
  QPointer<QLabel> memoryLabel_;
};

}  // namespace od
