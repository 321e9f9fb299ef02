// The scan settings of one open SANE device as controls (mode, depth, resolution,
// source, area) beside a preview of the bed, and the reading of one whole frame into
// an image. The scanlink settings window and the capturepane scanner view both show
// it; the device may change while the view lives (null shows nothing settable).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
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
  /// The start found no sheet in the feeder (SANE's "no documents").
  bool noDocuments = false;
  /// The read was stopped by the user's Cancel or a closing window.
  bool cancelled = false;
};

/// Reads the frame of a started device (sane_start answered good) into an image of its
/// own depth: grey or RGB of 8 or 16 bits per sample, or 1-bit line art (black where
/// SANE sets the bit). The announced page must fit maxBytes; rows past the announced
/// count are not read, and a page that ends early is a failure. The caller cancels.
/// rowDone, when given, hears each row read (rows so far, rows announced), on the
/// reading thread.
ScannedFrame readScannedFrame(ScanlinkDevice& device, std::uint64_t maxBytes,
                              const std::function<void(std::uint64_t rows, std::uint64_t lines)>& rowDone = {});
/// The largest page the readers take: half the machine's memory, at most 32 GiB.
std::uint64_t scannedFrameByteBudget();

/// Enables a control, or disables it with the state that would enable it (why) as its
/// tooltip and accessible description; enabled again, the reason goes. The plug-ins link
/// none of the program's libraries, so they keep this small form of its helper.
void validateWithReason(QWidget* control, bool enabled, const QString& why);

/// Runs work on a reader thread while this thread goes on with its events (the windows
/// paint and answer, a Cancel is clicked), and returns once the work has ended. When the
/// event loop is ended from outside first (the application quits), stop is called so
/// that the work ends soon; it is waited for all the same.
void runBesideEvents(const std::function<void()>& work, const std::function<void()>& stop);

/// The scanner windows' reader of whole frames (Scan to Files, Preview): the device is
/// started and its frame read beside the window's events, and Cancel stops it within a
/// moment (SANE's sane_cancel, which a blocked read answers at once).
class FrameReader {
 public:
  /// Starts the device and reads its frame; progress hears (rows, lines) on this thread
  /// every tenth of a second while the frame is read. The caller cancels the device after.
  ScannedFrame read(ScanlinkDevice& device, std::uint64_t maxBytes,
                    const std::function<void(std::uint64_t rows, std::uint64_t lines)>& progress = {});
  /// Stops the frame being read; nothing when none is.
  void cancel();
  bool reading() const { return device_.load() != nullptr; }

 private:
  std::atomic<ScanlinkDevice*> device_{nullptr};
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint64_t> rows_{0}, lines_{0};
};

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
  /// device's settings stay as they were. Read beside the window's events: the
  /// windows answer meanwhile, and cancelReading stops it.
  void preview();
  /// Whether a preview is being read, and its stop.
  bool reading() const { return reader_.reading(); }
  void cancelReading() { reader_.cancel(); }

 signals:
  /// A preview began (true) or ended (false) being read.
  void readingChanged(bool reading);
  /// How far the preview has come, as rows of its lines.
  void readingProgress(std::uint64_t rows, std::uint64_t lines);

 public:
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
  FrameReader reader_;
  /// The bed the preview shows, in the area options' units: left, top, right, bottom.
  double bed_[4] = {0, 0, 0, 0};
};

}  // namespace od::scanlink
