// The scan settings of one open SANE device as controls (mode, depth, resolution,
// source, area) beside a preview of the bed, and the reading of one whole frame into
// an image. The scanlink settings window and the capturepane scanner view both show
// it; the device may change while the view lives (null shows nothing settable).
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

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

 private:
  ScanlinkDevice* device_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* depth_ = nullptr;
  QComboBox* source_ = nullptr;
  QDoubleSpinBox* resolution_ = nullptr;
  QDoubleSpinBox* area_[4] = {};
  QLabel* previewImage_ = nullptr;
};

}  // namespace od::scanlink
