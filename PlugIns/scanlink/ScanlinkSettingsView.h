// The scan settings of one open SANE device as controls (mode, depth, resolution,
// source, area) beside a preview of the bed, and the reading of one whole frame into
// an image. The scanlink settings window and the capturepane scanner view both show
// it; the device may change while the view lives (null shows nothing settable).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRubberBand;

namespace od::scanlink {

struct ScanlinkDevice;

/// One frame read whole: the image (null on failure) with the reason of a failure.
struct ScannedFrame {
  QImage image;
  std::string error;
};

/// Reads the frame of a started device (sane_start answered good) into an image of its
/// own depth: grey or RGB of 8 or 16 bits per sample, or 1-bit line art (black where
/// SANE sets the bit). The announced page must fit maxBytes; rows past the announced
/// count are not read, and a page that ends early is a failure. The caller cancels.
ScannedFrame readScannedFrame(ScanlinkDevice& device, std::uint64_t maxBytes);
/// The largest page the readers take: half the machine's memory, at most 32 GiB.
std::uint64_t scannedFrameByteBudget();

class ScanlinkSettingsView : public QWidget {
  Q_OBJECT

 public:
  explicit ScanlinkSettingsView(ScanlinkDevice* device, QWidget* parent = nullptr);

  void setDevice(ScanlinkDevice* device);
  ScanlinkDevice* device() const { return device_; }
  /// The controls from the device's options as they stand.
  void reloadFromDevice();
  /// The controls' values onto the device.
  void applySettings();
  /// A quick look at the whole bed at low resolution, shown beside the settings; the
  /// device's settings stay as they were.
  void preview();
  /// The preview (its drags set the scan area) and the area's controls (left, top,
  /// right, bottom).
  QLabel* previewLabel() const { return previewImage_; }
  QDoubleSpinBox* areaBox(int i) const { return area_[i]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// Where the preview's picture lies within its label.
  QRect previewPictureRect() const;
  ScanlinkDevice* device_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* depth_ = nullptr;
  QComboBox* source_ = nullptr;
  QDoubleSpinBox* resolution_ = nullptr;
  QDoubleSpinBox* area_[4] = {};
  QLabel* previewImage_ = nullptr;
  QRubberBand* band_ = nullptr;
  QPoint dragStart_;
  bool dragging_ = false;
  /// The bed the preview shows, in the area options' units: left, top, right, bottom.
  double bed_[4] = {0, 0, 0, 0};
};

}  // namespace od::scanlink
